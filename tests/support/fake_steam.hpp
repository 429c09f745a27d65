#pragma once
// Fake Steam installations and game folders for tests: a Steam folder with its libraries, the game
// installed in any library, per-user launch options, and a gameinfo.gi shaped like the game's own.
// Everything is built inside a folder the test owns (a TempDir).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/scoped_env.hpp"

namespace zelv::test {

// The lines inside the SearchPaths braces of the game's gameinfo.gi (tab-indented, one empty line
// between groups; the "Game dota" line is `kGameLineIndex`).
std::vector<std::string> default_search_paths();
inline constexpr std::size_t kGameLineIndex = 2;

// A gameinfo.gi shaped like the game's: a header with nested blocks, comments, and the FileSystem
// block whose SearchPaths block holds `search_paths`; lines end in `eol`, the last one too when
// `final_eol`.
std::string gameinfo_text(const std::vector<std::string>& search_paths = default_search_paths(),
                          std::string_view eol = "\n", bool final_eol = true);

// The "libraryfolders.vdf" of the current Steam ("0" { "path" ... "apps" {...} } per library).
std::string library_folders_vdf(const std::vector<std::string>& folders);
// The older layout: numbered string entries beside statistics entries.
std::string library_folders_vdf_old(const std::vector<std::string>& folders);
// "appmanifest_570.acf" with AppState / UserConfig / language.
std::string appmanifest_570(std::string_view language, std::string_view eol = "\n");
// A user's "localconfig.vdf": UserLocalConfigStore/Software/Valve/Steam/apps with a few apps; the
// "570" block (only with `with_570`) holds "LaunchOptions" when given.
std::string localconfig_vdf(std::optional<std::string_view> launch_options, bool with_570 = true,
                            std::string_view eol = "\n");

struct FakeGameOptions {
  std::string gameinfo = gameinfo_text();
  std::optional<std::string> manifest_language = std::string("english");  // none: no appmanifest
  // Files of "dota/pak01_dir.vpk" (path inside the package, content); no package when empty.
  std::vector<std::pair<std::string, std::string>> pak01_files;
  // Files of "core/pak01_dir.vpk"; no package when empty.
  std::vector<std::pair<std::string, std::string>> core_pak01_files;
};

// The game's own English texts, small: the usual content of pak01_files.
std::vector<std::pair<std::string, std::string>> sample_game_texts();
// A game whose pak01 holds sample_game_texts(), for the English-text fix.
FakeGameOptions game_with_sample_texts();

class FakeSteam {
 public:
  // A Steam folder "<root>/Steam" with its "steamapps" folder.
  explicit FakeSteam(const std::filesystem::path& root);

  const std::filesystem::path& dir() const { return dir_; }
  const std::filesystem::path& root() const { return root_; }

  // A library "<root>/<name>" with its "steamapps" folder, not yet listed anywhere.
  std::filesystem::path make_library(std::string_view name) const;
  // "steamapps/libraryfolders.vdf" of the Steam folder listing these folders.
  void write_library_folders(const std::vector<std::string>& folders) const;
  void write_library_folders_raw(std::string_view text) const;

  // Installs the game into a library (the Steam folder is a library too): the game folder
  // "<library>/steamapps/common/dota 2 beta/game" with "dota/gameinfo.gi", the manifest and
  // packages as asked. Answers the game folder.
  std::filesystem::path install_game(const std::filesystem::path& library, const FakeGameOptions& options = {}) const;

  // "userdata/<user>/config/localconfig.vdf" with that text; answers its path.
  std::filesystem::path add_user(std::string_view user, std::string_view localconfig_text) const;
  // "userdata/<user>/config/localconfig.vdf" (whether or not it exists).
  std::filesystem::path localconfig_path(std::string_view user) const;
  // Sets the last-write time of a user's localconfig.vdf to `unix_seconds`.
  void set_localconfig_time(std::string_view user, std::int64_t unix_seconds) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path dir_;
};

// Points HOME at `home` and clears every variable of the Steam test mode and the game override,
// so neither the machine's own Steam nor its environment takes part; restores all at the end.
// The Steam test mode for the life of the object: `ZELV_STEAM_DIR` names the fake Steam and
// `ZELV_FAKE_STEAM_RUNNING` a marker file beside it that stands for a running Steam.
class SimulatedSteam {
 public:
  explicit SimulatedSteam(const FakeSteam& steam, bool running = false);

  const std::filesystem::path& marker() const { return marker_; }
  bool running() const;
  void set_running(bool running) const;

 private:
  std::filesystem::path marker_;
  ScopedEnv dir_var_;
  ScopedEnv marker_var_;
};

class IsolatedSteamEnv {
 public:
  explicit IsolatedSteamEnv(const std::filesystem::path& home);

 private:
  std::vector<std::unique_ptr<ScopedEnv>> vars_;
};

}  // namespace zelv::test

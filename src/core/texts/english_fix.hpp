#pragma once
// The English-text fix of the language mount: when English is carried by another language's
// folder, a package holding every English text file of the game under the carrier language's file
// names, and a copy of the English add-on texts named the same way.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/fsutil/fsutil.hpp"
#include "core/library/records.hpp"
#include "core/library/records.hpp"

namespace zelv::texts {

// The game folder of the settings; none when unset or empty.
std::optional<std::filesystem::path> settings_game_dir(const library::Settings& settings);

// "<data folder>/english-fix/texts_dir.vpk".
std::filesystem::path english_fix_path(const std::filesystem::path& data_dir);
// "<data folder>/english-fix/addons": the add-on texts under their carrier names.
std::filesystem::path english_fix_addons_path(const std::filesystem::path& data_dir);

// The fix is needed when mods are mounted through a language folder (any mount but "gameinfo")
// and the game language is exactly "english".
bool english_fix_needed(std::string_view mount, std::string_view game_lang);

struct EnglishFixOutcome {
  std::optional<std::filesystem::path> vpk;  // none: the fix is not needed (or no game folder)
  bool rebuilt = false;                      // the package was built by this call
  bool first = false;                        // no record existed before this build
};

// What the build decision reads from the state.
struct EnglishFixInputs {
  std::optional<std::filesystem::path> gameDir;
  bool needed = false;
  std::optional<library::EnglishFix> stored;
};

// The inputs as the state holds them (the game folder of the settings); read under the state lock.
EnglishFixInputs english_fix_inputs(const library::State& state);

struct EnglishFixRun {
  EnglishFixOutcome outcome;
  // Set after a build: the caller stores it as the state's record and saves the state.
  std::optional<library::EnglishFix> record;
};

// Without a game folder or when not needed: nothing. Unless forced, a stored record whose
// signature matches the game package's current one, with the package file present, reuses the
// package. Otherwise builds it (build_english_fix_files). The stored record is left alone on every
// path but a successful build.
[[nodiscard]] fsutil::FsResult<EnglishFixRun> run_english_fix(const std::filesystem::path& data_dir,
                                                              const EnglishFixInputs& in, bool force);

// Builds the package from the English texts of the game package and of the game's "core" folder
// (a core file replaces a package entry of the same name), then copies the English add-on texts
// of "dota_addons" into the add-on copy. Answers the new record. The previous package stays in
// place unless a complete new one replaces it. Memory stays bounded: package entries are staged
// in files next to the package, never held together.
[[nodiscard]] fsutil::FsResult<library::EnglishFix> build_english_fix_files(const std::filesystem::path& data_dir,
                                                                            const std::filesystem::path& game_dir);

}  // namespace zelv::texts

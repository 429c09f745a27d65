#pragma once
// The game folder: the game's "game" folder, the one that holds "dota/gameinfo.gi". Finding it on
// the disks, validating a folder the user picked, and the fixed order of sources the program
// looks in at start-up and while the game is missing.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::dota {

// "<folder>/dota/gameinfo.gi" gives metadata (any kind of entry; links followed).
bool has_gameinfo(const std::filesystem::path& folder);

// Validates a folder given by the user or the environment: the folder itself, its "game"
// sub-folder or its parent, the first that holds "dota/gameinfo.gi". So the installation folder,
// its "game" folder and "game/dota" all give the "game" folder. None for an empty text.
std::optional<std::filesystem::path> resolve_game_dir(std::string_view folder);

// The game among the entries one level below each root: for each drive root, the root itself,
// its "Games" and its "games" folder are listed, and each real sub-folder (not a link, not a
// system folder such as "Windows" or "Users") is tried as a Steam library. The first hit ends
// the scan.
std::optional<std::filesystem::path> scan_roots_for_game(const std::vector<std::filesystem::path>& drive_roots);
// The same over the computer's drives (mount points of local disks, then the home folder).
std::optional<std::filesystem::path> scan_drives_for_game();

// The inputs of the start-up and background search for the game folder.
struct GameDirSearch {
  std::optional<std::string> override_dir;  // `ZELV_GAME_DIR` as the controller took it
  std::optional<std::string> setting;       // settings `gameDir`, copied under the state lock
  // Test-and-set of the controller's once-per-run drive-scan flag (under the state lock): true
  // when the flag was still clear, so this call may scan. Unset: the scan never runs.
  std::function<bool()> claim_drive_scan;
  // The two searches; the real ones when unset (tests put fakes here).
  std::function<std::optional<std::filesystem::path>()> search_libraries;
  std::function<std::optional<std::filesystem::path>()> scan_drives;
};

struct GameDirResult {
  std::optional<std::string> game_dir;  // the folder found, as text; none when not found
  // Settings `gameDir` must become `game_dir` and the state be saved: a folder was found, no
  // override is set, and the stored setting is absent or differs byte for byte.
  bool store_setting = false;
};

// The fixed order: the override, else the setting (each validated with `resolve_game_dir`); only
// without an override the Steam libraries and then, once per run, the drives. An override that is
// set, even one that does not validate, switches off both searches and the storing of the setting.
GameDirResult locate_game_dir(const GameDirSearch& search);

}  // namespace zelv::dota

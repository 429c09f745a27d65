#pragma once
// The game folder the controller works with: found at start-up and by the tick while the game is
// missing, stored in the status and, when it came from a search, in the settings; set by the user
// from a picked folder or a search on demand; and the game's folders the user may open.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

// A scan of every drive can take minutes; while the game stays missing it is repeated this rarely.
inline constexpr std::int64_t kDriveScanIntervalMs = 300'000;

// Looks in the fixed order (the override, the setting, the Steam libraries, and the drives when
// they were not scanned in the last kDriveScanIntervalMs before `now_ms`) without holding the
// state lock, then sets the status `gameDir` and `found`. A folder that did not come from the
// override is stored as the setting `gameDir` (and the state saved) when the setting differs.
// Answers the folder found, or none.
std::optional<std::filesystem::path> resolve_game_dir(ControllerState& ctl, std::int64_t now_ms);
std::optional<std::filesystem::path> resolve_game_dir(ControllerState& ctl);

// Sets the game folder from a folder the user gave (the folder itself, its "game" sub-folder or its
// parent, whichever holds dota/gameinfo.gi): stored as the setting even while an override is in
// force, the game's mods adopted once, `patched` refreshed, a sync scheduled. A folder without the
// game changes nothing and shows an "error" toast. {ok}.
json::Value set_game_dir(ControllerState& ctl, std::string_view folder);

// Searches the Steam libraries, then the drives (every time, whatever the background search did),
// and sets the folder found. {ok}, with a toast either way.
json::Value auto_find_game_dir(ControllerState& ctl);

// The game's folder of a kind the page may open: "cfg", "game" (the installation folder), "mods"
// (the mount folder) or "screenshots" (the newest Steam user's, as the last launch-option check
// found them). None without a game folder or for any other kind.
std::optional<std::filesystem::path> dota_folder_path(ControllerState& ctl, std::string_view kind);

}  // namespace zelv::controller

#pragma once
// The folder in the game that receives the mods, and the status fields that say whether the mods
// are mounted.
#include <filesystem>
#include <optional>

#include "core/library/library.hpp"

namespace zelv::controller {

class ControllerState;
struct StateRecord;

// The English-text fix is needed: the language mount with the game language exactly "english".
bool needs_english_fix(const library::Library& library);
// The status's game folder joined with the mount folder name (deploy::mount_folder_name); none without a
// game folder.
std::optional<std::filesystem::path> mods_dir(const StateRecord& record);
// The same under a short hold of the state lock, for callers that do not hold it.
std::optional<std::filesystem::path> mods_dir_locked(ControllerState& ctl);

// Under the state lock: `mount`, `folderName`, `gameLang`, `englishFix` and `connected` recomputed
// from the settings, the state and the launch check.
void refresh_mount_status(ControllerState& ctl);
// Reads gameinfo.gi outside the lock and stores in `patched` whether it mounts the mods folder
// (always false in the language mount or without a game folder).
void refresh_patched(ControllerState& ctl);

}  // namespace zelv::controller

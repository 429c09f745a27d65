#pragma once
// The folder in the game that receives the mods, the deploy copies of mods and of the program's own
// text packages, and the status fields that say whether the mods are mounted.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/deploy/deploy_item.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/library.hpp"
#include "core/library/records.hpp"

namespace zelv::controller {

class ControllerState;
struct StateRecord;

// The mount setting "gameinfo" gives `modFolder` as stored; any other mount gives "dota_" and the
// carrier language of `gameLang`.
std::string mount_folder_name(const library::State& state);
// The English-text fix is needed: the language mount with the game language exactly "english".
bool needs_english_fix(const library::Library& library);
// The status's game folder joined with the mount folder name; none without a game folder.
std::optional<std::filesystem::path> mods_dir(const StateRecord& record);
// The same under a short hold of the state lock, for callers that do not hold it.
std::optional<std::filesystem::path> mods_dir_locked(ControllerState& ctl);

// The refusal of a folder that is not a mount folder (deploy::is_mount_folder_name), translated,
// kind Other.
fsutil::FsError refused_mount_folder(std::string_view name);

// Under the state lock: `mount`, `folderName`, `gameLang`, `englishFix` and `connected` recomputed
// from the settings, the state and the launch check.
void refresh_mount_status(ControllerState& ctl);
// Reads gameinfo.gi outside the lock and stores in `patched` whether it mounts the mods folder
// (always false in the language mount or without a game folder).
void refresh_patched(ControllerState& ctl);

// The deploy copy of a library mod.
deploy::DeployItem deploy_item_of(const library::ModRec& mod);
// The program's own packages as items: "__texts" (when its path is given), then "__english".
std::vector<deploy::DeployItem> pseudo_mods(const std::optional<std::filesystem::path>& english_vpk,
                                            const std::optional<std::filesystem::path>& texts_vpk);

}  // namespace zelv::controller

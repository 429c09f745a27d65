#pragma once
// Taking every mod out of the game without touching the library: the request method
// `removeFromGame`, and what the command-line cleanup of the game shares with it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/runtime/dispatcher.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/library/records.hpp"

namespace zelv::controller {

class ControllerState;
struct StateRecord;

// The mount folders a removal empties, in order: the current one, then the one the last
// deployment filled (`modFolder` when no deployment names one), each once. Names that are not
// mount folder names (the game's own folders, anything a damaged record holds) are left out.
std::vector<std::string> folders_to_clear(const library::State& state);

// What a removal reads under the state lock before it touches the game.
struct RemovalInputs {
  std::optional<library::Deployed> deployed;
  std::vector<std::string> folders;               // folders_to_clear
  std::optional<std::filesystem::path> game_dir;  // the status's game folder
  std::string mod_folder;
  std::optional<library::AddonTexts> addon_texts;
  std::vector<std::string> addon_folders;  // texts::addon_texts_folders
  bool addon_dirs_listed = false;          // texts::lists_made_dirs
};
RemovalInputs removal_inputs(const StateRecord& record);

// The deployment record as the clearing of one folder gets it: the maps it records were placed in
// the folder it names, so another folder's "maps" is not the program's. A record that names no
// folder is passed to every folder.
const library::Deployed* deployed_for_folder(const std::optional<library::Deployed>& deployed, std::string_view folder);

// Removes what the program's writes into the game left when they were killed before their rename:
// the temporary files beside gameinfo.gi and autoexec.cfg and in the add-on texts folders, and,
// when the add-on texts' record does not list the folders the program made (`prune_addon_folders`:
// one of an earlier version), the folders in an add-on texts folder that held nothing else. A
// temporary file that a running process is writing stays; a folder that is a link out of the game
// folder is not looked into. Answers the temporary files that stay.
std::vector<std::filesystem::path> remove_write_leftovers(const std::filesystem::path& game_dir,
                                                          const std::vector<std::string>& addon_folders,
                                                          bool prune_addon_folders);

// Removes the program's lines for `mod_folder` from gameinfo.gi (true when the file changed). A
// name that is not a valid `modFolder` changes nothing: as "dota" it would name the game's own line.
[[nodiscard]] fsutil::FsResult<bool> unmount_mod_folder(const std::filesystem::path& game_dir,
                                                        std::string_view mod_folder);

// Switches to the profile "clean", empties the mount folders, forgets the deployment and the
// English-text fix, deletes the add-on texts (texts::remove_addon_texts) and removes the gameinfo.gi
// line; refused while the game runs. {"ok": bool}, with a toast either way.
json::Value remove_from_game(ControllerState& ctl);

void register_removal_methods(MethodTable& table);

}  // namespace zelv::controller

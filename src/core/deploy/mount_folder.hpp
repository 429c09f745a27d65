#pragma once
// The folders of the game the program may empty: the mount folder named by a valid `modFolder`
// and the language mount's "dota_<carrier language>". A name from any other source (a record of
// the state file, a setting changed in memory) is checked here before anything is deleted, so the
// game's own "dota" and "core" are never treated as a mount folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/fsutil/fsutil.hpp"
#include "core/library/records.hpp"

namespace zelv::deploy {

// The mount folder the state asks for: with the mount setting "gameinfo" `modFolder` as stored, with
// any other mount "dota_" and the carrier language of `gameLang`. Not checked: see
// is_mount_folder_name.
std::string mount_folder_name(const library::State& state);

// A valid `modFolder`, or "dota_" followed by the carrier language of one of the game languages.
bool is_mount_folder_name(std::string_view name);

// The refusal of a folder that is not a mount folder, translated, kind Other.
fsutil::FsError refused_mount_folder(std::string_view name);

// Empties "<game folder>/<name>" of what the program put there (`clear_folder`), then removes the
// folder itself when nothing else is left in it. A name that is not a mount folder name touches
// nothing and is success; a folder that really lies outside the game folder (a link) touches
// nothing and is the refusal naming it (fsutil::check_in_game).
[[nodiscard]] fsutil::FsResult<void> clear_mount_folder(const std::filesystem::path& game_dir, std::string_view name,
                                                        const library::Deployed* deployed);

}  // namespace zelv::deploy

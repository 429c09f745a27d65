#pragma once
// Where a folder really lies. The program writes into the game folder and deletes from it only
// inside it: a folder of the game that is a link to somewhere else (another program's folder, a
// folder on another disk) is not used, whatever the link is called. The game folder itself may be
// reached through links (a Steam library under a linked path): both sides are resolved.
#include <expected>
#include <filesystem>
#include <system_error>

#include "core/fsutil/fsutil.hpp"

namespace zelv::fsutil {

// The absolute path `path` leads to, every link on the way resolved as the system resolves it (a
// link that leads nowhere yet included), "." and ".." taken as the system takes them. The part
// that does not exist is kept as named: a folder still to be made is judged by where its nearest
// existing parent really lies. Fails for a loop of links, or a part that cannot be looked at.
std::expected<fs::path, std::error_code> real_path(const fs::path& path);

// Whether `path` really lies below `root` (both resolved); `root` is not below itself. False when
// either cannot be resolved.
bool really_inside(const fs::path& root, const fs::path& path);

// A folder of the game about to be written into or deleted from: success when it really lies
// inside the game folder; otherwise a refusal (translated, kind Other) that names the link on the
// way that leads out (the first folder, walking from the game folder, that is a link out of it;
// the folder itself when it is not named below the game folder) and where that link leads, and
// the folder is not to be used.
[[nodiscard]] FsResult<void> check_in_game(const fs::path& game_dir, const fs::path& folder);

// A folder of the game about to be made or written into: `check_in_game`, and no folder on the way
// is a link inside the game that leads nowhere (nothing could be made through it); the refusal
// names that link and where it points.
[[nodiscard]] FsResult<void> check_place_in_game(const fs::path& game_dir, const fs::path& folder);

}  // namespace zelv::fsutil

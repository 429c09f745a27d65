#pragma once
// Which heroes a mod touches, found in its file paths.
#include <span>
#include <string>
#include <vector>

namespace zelv::importer {

// Hero keys named by at least max(2, 4 % of the paths) paths, most frequent first (equal counts
// in the order of their first path). A path names at most one hero: its hero particle folder,
// else an npc_dota_hero_ name (longest hero key that fits), else its hero model folder.
std::vector<std::string> heroes_from_paths(std::span<const std::string> paths);

}  // namespace zelv::importer

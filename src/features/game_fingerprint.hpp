#pragma once
#include <filesystem>
#include <string>

namespace zelv::features {

// A short text that changes whenever the game replaces one of its two main packages: the
// signatures ("<size>:<mtime ms>", or "-") of "dota/pak01_dir.vpk" and "core/pak01_dir.vpk" in the
// game folder, joined by "|". Never fails.
std::string game_fingerprint(const std::filesystem::path& game_dir);

}  // namespace zelv::features

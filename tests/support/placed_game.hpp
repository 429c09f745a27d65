#pragma once
// A game folder as the program leaves it after placing mods, put together by hand: pak files in a
// mount folder, maps, the gameinfo.gi line, add-on texts, and the records of them in the state.
// For tests of taking the program out of the game, and a whole-tree comparison of before and after.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/library/records.hpp"

namespace zelv::test {

struct Placement {
  std::string folder = "dota_123";  // the mount folder filled, recorded as `Deployed.folder`
  bool maps = true;                 // a maps folder placed there and recorded
  bool staging = false;             // a staging folder left behind by an interrupted apply
  // "Game <folder>" above the game's own line; the game must have the default gameinfo.gi.
  bool gameinfo_line = true;
  // Folders holding pak files of earlier placements that no record names.
  std::vector<std::string> stale_folders;
  // The language add-on texts in "dota_dutch_addons", recorded in `addonTexts`.
  bool addon_texts = false;
};

// Writes the files into `game_dir` and records them in `state` (`deployed`, `addonTexts`,
// `englishFix`, `everPatched` when the line is written). The deployed files name sources under
// `library_dir`.
void place_by_hand(const std::filesystem::path& game_dir, const std::filesystem::path& library_dir,
                   library::State& state, const Placement& placement = {});

// Everything below `root` (links not followed): "/"-separated relative path -> the file's bytes,
// "<dir>" for a folder, or "<link> " and where it points for a link.
std::map<std::string, std::string> tree_of(const std::filesystem::path& root);

}  // namespace zelv::test

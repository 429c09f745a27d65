/*
 * Lays out by hand what the program's placement would leave in a game folder, and records the same
 * in a State, so removal tests can start without running the placement code. place_by_hand writes
 * three pak files for two mod ids. Then, as Placement asks, it adds maps, a staging leftover,
 * unrecorded stale folders, the gameinfo.gi line and add-on texts, and sets the matching state
 * fields. tree_of takes a snapshot of a folder for before-and-after comparisons.
 */
#include "support/placed_game.hpp"

#include <fmt/format.h>

#include "support/fake_steam.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace fs = std::filesystem;

void place_by_hand(const fs::path& game_dir, const fs::path& library_dir, library::State& state,
                   const Placement& placement) {
  const fs::path mods = game_dir / placement.folder;
  library::Deployed deployed;
  deployed.folder = placement.folder;
  auto place = [&](const std::string& name, const std::string& mod_id, const std::string& src_name) {
    // Each placed file's content names the file and its mod, so a tree comparison shows which file
    // ended up where.
    write_file(mods / name, fmt::format("{} of {}", name, mod_id));
    library::DeployedFile file;
    file.src = (library_dir / mod_id / src_name).string();
    file.size = 10;
    file.mtimeMs = 1700000000000.0;
    file.modId = mod_id;
    deployed.files.insert_or_assign(name, std::move(file));
  };
  place("pak02_dir.vpk", "m_placed1", "u0_dir.vpk");
  place("pak02_000.vpk", "m_placed1", "u0_000.vpk");
  place("pak03_dir.vpk", "m_placed2", "u0_dir.vpk");
  if (placement.maps) {
    write_file(mods / "maps" / "dota.vpk", "map of m_placed2");
    deployed.mapsModId = "m_placed2";
    deployed.mapsKey = "m_placed2:1700000000000";
  }
  if (placement.staging) write_file(mods / ".zelv-staging" / "pak04_dir.vpk", "half copied");
  for (const std::string& folder : placement.stale_folders) {
    write_file(game_dir / folder / "pak05_dir.vpk", "earlier");
    write_file(game_dir / folder / "pak05_001.vpk", "earlier");
  }
  state.deployed = std::move(deployed);

  if (placement.gameinfo_line) {
    auto lines = default_search_paths();
    // The mount line is inserted at kGameLineIndex of the default search paths, which puts it
    // above the game's own line.
    lines.insert(lines.begin() + kGameLineIndex, "\t\t\tGame\t\t\t\t" + placement.folder);
    write_file(game_dir / "dota" / "gameinfo.gi", gameinfo_text(lines));
    state.everPatched = true;
  }

  if (placement.addon_texts) {
    library::AddonTexts addons;
    addons.folder = "dota_dutch_addons";
    for (const char* file : {"resource/localization/dota_dutch.txt", "resource/localization/abilities_dutch.txt"}) {
      write_file(game_dir / *addons.folder / file, "\"lang\" {}");
      addons.files.emplace_back(file);
    }
    state.addonTexts = std::move(addons);
  }
  // englishFix is always set; its third field follows addon_texts, 2 when the two add-on files are
  // written and 0 otherwise.
  state.englishFix = library::EnglishFix{"sig", 3, placement.addon_texts ? 2u : 0u, 4096, 1700000000000};
}

std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Not fs::relative: it would resolve a link to where it leads.
    const std::string rel = it->path().lexically_relative(root).generic_string();
    // Links are recorded by their target text, and the iterator does not descend into linked
    // folders, so nothing outside root is read.
    if (it->is_symlink())
      out[rel] = "<link> " + fs::read_symlink(it->path()).generic_string();
    else
      out[rel] = it->is_directory() ? "<dir>" : read_file(it->path());
  }
  return out;
}

}  // namespace zelv::test

#pragma once
// The records of what the program put into the game, kept also in a small file of their own in the
// data folder ("placements.json"): the placed pak files and maps, the English-text fix and its
// add-on texts, the gameinfo.gi lines, the "-language" launch option and the mount flag. It is
// written before state.json whenever these records change, so it is never older than any
// state.json or daily copy. A start whose state did not come from state.json as last saved (a
// daily copy, the defaults, no file) takes these records from it: the game still holds what it
// names, and the next apply and the cleanup must find it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/library/library.hpp"
#include "core/library/records.hpp"

namespace zelv::library {

inline constexpr std::string_view kPlacementsFile = "placements.json";

struct Placements {
  std::optional<Deployed> deployed;
  std::optional<EnglishFix> englishFix;
  std::optional<AddonTexts> addonTexts;
  bool launchSetByUs = false;
  bool everPatched = false;
  // The mod folders whose "Game <folder>" line the program wrote into gameinfo.gi.
  std::vector<std::string> gameinfoLines;

  bool operator==(const Placements&) const = default;
};

// The placement records the library holds now.
Placements placements_of(const Library& library);

// The file's text, and its strict reader. A line folder that is not a plain mods folder name is
// dropped (it would name one of the game's own lines).
std::string placements_to_text(const Placements& placements);
[[nodiscard]] json::Result<Placements> read_placements(std::string_view text);

// Writes the file when the records differ from those last written by this library; called before
// state.json is written. A failure is answered; the memo is then left as it was, so the next save
// tries again.
[[nodiscard]] fsutil::FsResult<void> save_placements(const Library& library);

// At load, once the state is read and repaired: the gameinfo.gi lines always come from the file;
// when the state came from a daily copy, the defaults or no state.json at all, the state's
// placement records are replaced by the file's (it is newer). A missing or unreadable file changes
// nothing. Answers whether the state was changed.
bool load_placements(Library& library);

// The mods folders whose gameinfo.gi line the program may have written: the recorded lines, then
// `mod_folder` (the setting), each once and only when it is a plain mods folder name.
std::vector<std::string> gameinfo_line_folders(const Library& library, std::string_view mod_folder);

}  // namespace zelv::library

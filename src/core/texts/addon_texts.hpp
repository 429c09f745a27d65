#pragma once
// The English add-on texts of the language mount, copied from the English-text fix into the game's
// add-on texts folder of the carrier language ("dota_<carrier>_addons"), and removed again when
// they are no longer wanted.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/library/records.hpp"

namespace zelv::texts {

// "dota_<carrier of the game language>_addons".
std::string addon_texts_folder(std::string_view game_lang);

// The add-on texts folders the program may have written into: the one its record names, then the
// carrier's folder of the game language in the settings (a copy killed before the record was saved
// left its files there). Names that would leave the game folder are left out.
std::vector<std::string> addon_texts_folders(const library::State& state);

// Whether the record lists the folders the program made; one of an earlier version does not, and
// then a folder that only a killed copy's temporary file kept is taken for the program's.
bool lists_made_dirs(const std::optional<library::AddonTexts>& record);

// The folders the record says the program made, paths inside the game folder. An earlier version's
// record lists none: its folder and the folders on the way to its files are taken for them.
std::vector<std::string> made_dirs(const library::AddonTexts& record);

struct AddonRemoval {
  // What stays the program's: the kept files, and the files and folders that could not go.
  library::AddonTexts record;
  std::optional<fsutil::FsError> error;  // why the first of those could not go
  std::filesystem::path failed;          // that one
  // The first folder on the way that is a link out of the game folder (fsutil::check_in_game):
  // what the record names there was left and stays recorded.
  std::optional<fsutil::FsError> refused;
};
// Deletes the recorded files (busy files retried), but those of `keep` (paths inside the record's
// folder), then the recorded folders the program made, deepest first, each only when it is empty:
// one that holds something no record names is left with it and no longer counted the program's.
// Nothing is deleted through a folder that is a link out of the game folder (`refused`).
// Takes no lock: the stored record is passed in and the caller stores `record`.
AddonRemoval remove_addon_texts(const std::filesystem::path& game_dir, const std::optional<library::AddonTexts>& stored,
                                const std::unordered_set<std::string>& keep = {});

// What the sync reads from the state.
struct AddonSyncInputs {
  std::optional<std::filesystem::path> gameDir;
  std::string gameLang;
  bool needed = false;                        // the English-text fix is needed
  std::optional<library::AddonTexts> stored;  // what the last sync copied
};

// The inputs as the state holds them; read under the state lock.
AddonSyncInputs addon_sync_inputs(const library::State& state);

// Stores a record of the add-on texts so that it is on disk when it answers success.
using SaveAddonRecord = std::function<fsutil::FsResult<void>(const library::AddonTexts&)>;

// Deletes the previously copied files that are no longer wanted (old folder, or not among the
// wanted files; failures ignored) and the folders made for them, then copies the wanted files: with
// `install` on and the fix needed, every file of the fix's add-on copy, but never over a file of the
// game's own. Before it makes a folder or puts a file in place, it hands the record of all it will
// have placed to `save_before`, whose failure stops it; so a kill at any point leaves the game
// nothing that no stored record names. Answers the record of what lies there now, to store and
// save; none (nothing done) without a game folder. A failed copy answers its error; the stored
// record then is the one saved before, so the next sync deletes by it again. A folder it would
// place a text in, or delete a recorded one from, that is a link out of the game folder (or, where
// it places, a link leading nowhere) answers the refusal naming it (check_addon_texts_folders),
// before anything is placed or deleted; such a folder is not swept of leftovers either.
[[nodiscard]] fsutil::FsResult<std::optional<library::AddonTexts>> sync_addon_texts(
    const std::filesystem::path& data_dir, const AddonSyncInputs& in, bool install, const SaveAddonRecord& save_before);

// The check `sync_addon_texts` makes of its folders before it changes anything, for a caller that
// has other changes of the game to make first and makes none of them while the sync would refuse.
[[nodiscard]] fsutil::FsResult<void> check_addon_texts_folders(const std::filesystem::path& data_dir,
                                                               const AddonSyncInputs& in, bool install);

}  // namespace zelv::texts

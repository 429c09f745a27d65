#pragma once
// The English add-on texts of the language mount, copied from the English-text fix into the game's
// add-on texts folder of the carrier language ("dota_<carrier>_addons"), and removed again when
// they are no longer wanted.
#include <filesystem>
#include <optional>
#include <string>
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

// What the sync reads from the state.
struct AddonSyncInputs {
  std::optional<std::filesystem::path> gameDir;
  std::string gameLang;
  bool needed = false;                        // the English-text fix is needed
  std::optional<library::AddonTexts> stored;  // what the last sync copied
};

// The inputs as the state holds them; read under the state lock.
AddonSyncInputs addon_sync_inputs(const library::State& state);

// Deletes the previously copied files that are no longer wanted (old folder, or not among the
// wanted files; failures ignored) and prunes the folders left empty, then copies the wanted files:
// with `install` on and the fix needed, every file of the fix's add-on copy. Answers the record to
// store and save; none (nothing done) without a game folder. A failed copy answers its error and
// the stored record must stay as it was, so the next sync deletes by it again.
[[nodiscard]] fsutil::FsResult<std::optional<library::AddonTexts>> sync_addon_texts(
    const std::filesystem::path& data_dir, const AddonSyncInputs& in, bool install);

}  // namespace zelv::texts

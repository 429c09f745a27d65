#pragma once
// The replacement package: copies of the game's text files with the user's replacements, packed
// into one self-contained VPK that is placed like a mod. Rebuilt only when its inputs change.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/library/records.hpp"
#include "features/texts.hpp"

namespace zelv::features {

// What the build reads from the state.
struct TextsPackageInputs {
  std::optional<std::filesystem::path> gameDir;
  TextsLanguage lang;
  std::vector<library::TextItem> items;
  std::optional<std::string> previousKey;  // the stored build record's key, when there is one
};

struct TextsPackageOutcome {
  std::optional<std::filesystem::path> vpk;  // the package takes part in the placement
  // Set when a build ran: the caller stores it as the state's build record (creating the texts
  // record when absent) and saves the state.
  std::optional<library::TextsBuilt> built;
  std::optional<std::string> failure;  // the failed build's text, for the caller's warning
};

// The inputs under the state lock: the texts record is created when absent.
TextsPackageInputs texts_package_inputs(library::Library& lib);
// The same without the language, which may read the game's manifest: for callers that work it out
// after releasing the state lock.
TextsPackageInputs texts_package_record(library::State& state);
// Stores a build record (creating the texts record when absent); the caller saves the state.
void store_texts_built(library::State& state, library::TextsBuilt built);

// No game folder or no items: the package file is deleted and takes no part, the record stays.
// Inputs unchanged since the last build and the file present: reused, nothing written. Otherwise
// the files are built and written; a build without any file deletes the package. A failure leaves
// the old file alone and records the error without a key, so the next run builds again.
TextsPackageOutcome build_texts_package(const std::filesystem::path& data_dir, const TextsPackageInputs& in);

}  // namespace zelv::features

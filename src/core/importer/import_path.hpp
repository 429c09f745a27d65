#pragma once
// Importing one path on disk (a zip archive, a VPK set or a folder tree) into library mods.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/importer/archive_entry.hpp"
#include "core/library/records.hpp"

namespace zelv::importer {

struct ImportOptions {
  // Absent: derived from the path (name_from_path).
  std::optional<std::string> name;
  // Absent: guessed from the mod's paths.
  std::optional<std::string> category;
  // Stored with a given category; absent: "catalog".
  std::optional<std::string> category_source;
  // Absent: a "file" source named after the path's last component.
  std::optional<library::Source> source;
  // Take only the maps files, no VPK sets.
  bool maps_only = false;
  // Ignore a mods.txt guide in the source.
  bool skip_guide = false;
  // Asked before each file is copied and between the chunks of a large one: true stops the import
  // with the kind Cancelled (nothing of it is left in the library). None: the import runs to its end.
  std::function<bool()> cancelled;
};

struct ImportOutcome {
  // In the order they were built; each one's folder exists in the library folder and no record
  // names it yet: the caller adds them to the library.
  std::vector<library::ModRec> mods;
  // Translated texts for the caller to show.
  std::vector<std::string> warnings;
};

// Lists the source, finds its VPK sets, maps files and guide, and builds one mod per guide group
// (or one mod without a guide) in `library_folder`. Touches nothing else. A failure leaves no
// folder of this import behind.
[[nodiscard]] fsutil::FsResult<ImportOutcome> import_path(const std::filesystem::path& path,
                                                          const std::filesystem::path& library_folder,
                                                          ImportOptions options);

// Whether the listed sizes add up to more than one import may bring (kImportSizeLimit). Tested on
// the listing before anything is written; the copies are held to the same limit.
bool listed_too_large(std::span<const ArchiveEntry> entries);
// The error of an import larger than that: "Архив слишком большой (больше 8 ГБ)".
fsutil::FsError too_large_error();

// The error of an import stopped through its cancel check: "Отменено" with the kind Cancelled.
fsutil::FsError cancelled_error();

// A mod name from a path: its last component without ".zip"/".vpk" and "_dir", runs of "_" as
// one space, trimmed.
std::string name_from_path(const std::filesystem::path& path);

}  // namespace zelv::importer

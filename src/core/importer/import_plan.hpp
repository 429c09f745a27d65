#pragma once
// Sorting a listed source into VPK units, maps files, its guide and its executables, and grouping
// the units into mods by the guide.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/importer/archive_entry.hpp"
#include "core/importer/guide.hpp"
#include "core/importer/import_path.hpp"
#include "core/importer/mod_builder.hpp"

namespace zelv::importer {

struct SourceFiles {
  std::vector<PlanUnit> units;
  std::vector<PlanMapsFile> maps_files;
  const ArchiveEntry* guide = nullptr;
  // File names of the programs found in the source, in listing order; never imported.
  std::vector<std::string> executables;
};

// Units (none with `maps_only`), maps files, the guide and the executables of a listing.
SourceFiles sort_source_files(std::span<const ArchiveEntry> entries, bool maps_only);

// The path inside the mod of an entry that is a maps file: the components from the first "maps"
// folder on. None for other entries, for guides and programs, and for paths that could leave
// the mod's folder.
std::optional<std::string> maps_file_path(std::string_view entry_path);

// What every plan of one import shares.
struct PlanBase {
  library::Source source;
  std::filesystem::path library_folder;
  std::string import_name;
};

// One plan without guide entries (the options' name, category and source apply); with them, one
// plan per group of units that the same guide entries name, then one for the rest.
std::vector<ModPlan> plan_mods(SourceFiles files, std::span<const GuideEntry> guide, const ImportOptions& options,
                               const PlanBase& base);

}  // namespace zelv::importer

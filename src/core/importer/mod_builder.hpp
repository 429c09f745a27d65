#pragma once
// Building one library mod: its folder under the library folder (units under the program's own
// names, maps files, paths.json) and its record with fingerprint, heroes, category and name.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/importer/archive_entry.hpp"
#include "core/library/records.hpp"
#include "core/vpk/vpk.hpp"

namespace zelv::importer {

// The most bytes one import may bring into the library (exactly this much is allowed).
inline constexpr std::uint64_t kImportSizeLimit = std::uint64_t{8} << 30;

// What an import may still copy. The limit is checked against the real sizes while copying, so a
// source that grew after it was listed (or a link listed with a small size) cannot exceed it.
struct CopyBudget {
  std::uint64_t remaining = kImportSizeLimit;
};

struct PlanPart {
  ArchiveEntry entry;
  std::uint32_t index = 0;  // the VPK archive index the part had in the source
};

struct PlanUnit {
  ArchiveEntry dir;             // the unit's "_dir.vpk" file
  std::vector<PlanPart> parts;  // at most one per archive index
  std::string name;             // the "_dir.vpk" file name lower-cased, without one leading "!"
  bool bang = false;            // the file name as stored began with "!"
};

struct PlanMapsFile {
  ArchiveEntry entry;
  std::string path;  // inside the mod, "/" separators, beginning at the maps folder; a safe path
};

struct ModPlan {
  std::string category_source;  // stored when `category` is given
  library::Source source;
  std::optional<std::string> name;
  std::optional<std::string> category;  // empty counts as none
  std::filesystem::path library_folder;
  std::vector<PlanUnit> units;
  std::vector<PlanMapsFile> maps_files;
  bool priority = false;
  // Shared by the builds of one import; without one the build has a limit of its own.
  CopyBudget* budget = nullptr;
  // The import's cancel check (see ImportOptions::cancelled); none: never cancelled.
  const std::function<bool()>* cancelled = nullptr;
};

// Copies one entry to `target`, charging its bytes to the budget. A file on disk is copied by the
// kernel and never beyond the size it had when opened; a zip member never yields more than its
// declared size, which is charged before it is extracted. `cancelled` (may be null) is asked before
// the copy and between its pieces.
[[nodiscard]] fsutil::FsResult<void> copy_entry(ZipArchive* archive, const ArchiveEntry& entry,
                                                const std::filesystem::path& target, CopyBudget& budget,
                                                const std::function<bool()>* cancelled);

// Reads a unit's copied directory file as a VPK tree and checks that every archive it points into
// is `supplied` (a tree that points into a missing part would deploy broken). `unit_name` names the
// unit in the error.
[[nodiscard]] fsutil::FsResult<vpk::VpkDirectory> read_unit_tree(const std::filesystem::path& dir_copy,
                                                                 std::string_view unit_name,
                                                                 const std::function<bool(std::uint16_t)>& supplied);

// Creates `<library folder>/<new id>/` with the plan's units ("u<n>_dir.vpk", "u<n>_<NNN>.vpk"),
// its maps files and paths.json, and returns the finished record. `archive` is the open zip the
// plan's members belong to (null for files on disk). On failure the mod's folder is removed.
[[nodiscard]] fsutil::FsResult<library::ModRec> build_mod(ZipArchive* archive, const ModPlan& plan);

// The display name of a new mod: the given name unless it is empty or a bare pak file name, else
// named after its single hero, else after its category, else "Новый мод".
std::string new_mod_name(const std::optional<std::string>& name, std::span<const std::string> heroes,
                         std::string_view category);

// A source record with only its type.
library::Source new_source(std::string type);

// The paths of a mod as paths.json holds them: valid UTF-8, sorted, each once.
void sort_distinct_paths(std::vector<std::string>& paths);

// A mod's fingerprint: the SHA-256 of its items (directory digests, "path:size" of maps files),
// sorted and joined by '|'.
std::string mod_fingerprint(std::vector<std::string> items);

// The text of paths.json for paths already sorted and distinct.
std::string paths_json_text(std::span<const std::string> sorted_paths);

}  // namespace zelv::importer

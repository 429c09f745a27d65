#pragma once
// Listing an import source on disk as archive entries: a folder tree, or a VPK set (a "_dir.vpk"
// file with the numbered parts beside it, or a single .vpk file), and finding a unit's parts among
// the entries of any source.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/importer/archive_entry.hpp"
#include "core/importer/mod_builder.hpp"

namespace zelv::importer {

// Sub-folders are entered down to this many levels below the listed folder.
inline constexpr int kFolderDepthLimit = 6;

// Appends every file of the folder tree to `entries`, depth first in the order the file system
// lists each folder; relative paths are joined by "/" under `prefix`. Links are never entered, and
// listed only when they point inside the listed folder (those pointing out are skipped); folders whose names begin with
// ".zelv" and folders deeper than the limit are passed over; sockets, pipes and devices are not files to import. Called
// with an empty prefix and depth 0.
[[nodiscard]] fsutil::FsResult<void> list_folder(const std::filesystem::path& folder, std::string_view prefix,
                                                 int depth, std::vector<ArchiveEntry>& entries);

// A "<base>_dir.vpk" file and every "<base>_NNN.vpk" beside it (any case), or a single file x.vpk
// listed as the unit "x_dir.vpk" without parts.
[[nodiscard]] fsutil::FsResult<std::vector<ArchiveEntry>> list_vpk_set(const std::filesystem::path& path);

// Finds the archive parts of units among a listing's entries: a part of the unit whose directory
// file is "<base>_dir.vpk" is an entry "<base>_NNN.vpk", the base compared without regard to case.
class PartIndex {
 public:
  explicit PartIndex(std::span<const ArchiveEntry> entries);
  // The parts of the unit, in listing order, one per archive index: when several entries carry
  // one index (names that differ only in case, or a repeated member), the one whose base is
  // spelled exactly as the unit's wins, else the first listed.
  std::vector<PlanPart> parts_of(const ArchiveEntry& dir) const;

 private:
  struct Candidate {
    std::size_t position;
    std::uint32_t index;
  };
  std::span<const ArchiveEntry> entries_;
  std::unordered_map<std::string, std::vector<Candidate>> by_base_;  // lower-cased base
};

// The archive parts of one unit among `entries` (see PartIndex).
std::vector<PlanPart> unit_parts(std::span<const ArchiveEntry> entries, const ArchiveEntry& dir);

}  // namespace zelv::importer

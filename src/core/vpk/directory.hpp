#pragma once
// Reading the header and tree of a VPK directory file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "core/fsutil/fsutil.hpp"
#include "core/vpk/vpk.hpp"

namespace zelv::vpk {

// Whether the file starts with the VPK signature. Never fails: a missing, unreadable or too short
// file answers false.
bool is_vpk_file(const std::filesystem::path& path);

// Reads the header and the whole tree with one positioned read (file data is never touched) and
// parses it. Declared sizes are checked against the file before anything is allocated.
[[nodiscard]] fsutil::FsResult<VpkDirectory> read_directory(const std::filesystem::path& path,
                                                            const EntryFilter& filter = EntryFilter::none());

// Where a package's data ends: for every archive index its entries use, the end of the furthest
// entry's data (offset + length; for kDirArchive counted from the tree's end). A package written
// whole has files exactly that long, so a shorter one was cut off (by a crash before the disk
// had it all). Paths are not built.
struct DataExtent {
  std::uint64_t fileSize = 0;  // of the directory file
  std::uint64_t treeEnd = 0;   // header length + tree size
  std::map<std::uint16_t, std::uint64_t> ends;
};
fsutil::FsResult<DataExtent> data_extent(const std::filesystem::path& path);

// The first file of a package that is too short for the data its entries place in it: kDirArchive
// for the directory file (whose data is counted from the tree's end), else the archive's index;
// none when every entry's data lies inside its file. From sizes alone: `dir_size` is the directory
// file's, and `archive_size` is asked once for each archive that holds data, in ascending order.
// Entries without data (empty, or all in their preload bytes) need none.
std::optional<std::uint16_t> cut_file(const VpkDirectory& dir, std::uint64_t dir_size,
                                      const std::function<std::uint64_t(std::uint16_t index)>& archive_size);

// Parses a buffer that starts with the header and holds at least the whole tree. Preload
// positions are positions in the buffer (= in the file the buffer was read from).
[[nodiscard]] fsutil::FsResult<VpkDirectory> parse_directory(std::string_view buf,
                                                             const EntryFilter& filter = EntryFilter::none());

}  // namespace zelv::vpk

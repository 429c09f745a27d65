#pragma once
// The directory tree of the merged package and its split of the data into archive files.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::merge {

// The largest archive the merged package writes (a single larger file gets an archive of its own).
inline constexpr std::uint64_t kArchiveLimit = 0x40000000;
// The largest size or offset the package format's 32-bit fields hold.
inline constexpr std::uint64_t kU32Max = 0xFFFFFFFFu;

// One file of the merged package. The texts of the entries and of the tree built from them are views
// into the path buffers of the opened sources (which hold them until the package is written), so a
// merge of many files copies no names.
struct MergeEntry {
  std::string_view path;   // lower-cased, "/" separators
  std::size_t source = 0;  // index of the opened source package
  std::size_t entry = 0;   // index of the entry in that package
  std::uint64_t size = 0;  // preload + data bytes of the source entry
  std::uint32_t crc = 0;   // as the source declares it
};

struct TreeFile {
  std::string_view name;
  std::size_t source = 0;
  std::size_t entry = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  bool operator==(const TreeFile&) const = default;
};

struct DirGroup {
  std::string_view dir;
  std::vector<TreeFile> files;
  bool operator==(const DirGroup&) const = default;
};

struct ExtGroup {
  std::string_view ext;
  std::vector<DirGroup> dirs;
  bool operator==(const ExtGroup&) const = default;
};

// The running state of the tree writer: the next free byte of the current archive, its number, and
// the archive number given to every file in tree order.
struct SplitCursor {
  std::uint64_t offset = 0;
  std::uint16_t archive = 0;
  std::vector<std::uint16_t> archives;
};

// Groups the entries by extension, then directory (split as the VPK tree stores them, " " for an
// empty part); groups and files keep the order in which they first appear. Linear in the entries.
// The tree's texts are views into the entries' paths.
std::vector<ExtGroup> build_tree(const std::vector<MergeEntry>& entries);

// The tree bytes of a version-1 directory with no preload bytes, the data of every file placed in
// archives of at most `limit` bytes: a file opens the next archive when the current one already
// holds data and the file would carry it past the limit. The cursor is left at its final state.
// Fails (with a user text) only for what the format cannot hold: a file of 4 GiB or more, more
// archives than the format numbers, or a tree of 4 GiB.
[[nodiscard]] std::expected<std::string, std::string> write_split_tree(const std::vector<ExtGroup>& tree,
                                                                       SplitCursor& cursor,
                                                                       std::uint64_t limit = kArchiveLimit);

}  // namespace zelv::merge

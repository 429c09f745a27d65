#pragma once
// A VPK package opened for reading the contents of its files. One archive is used by one thread at
// a time (reads open and cache file handles).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/vpk/vpk.hpp"
#include "platform/files.hpp"

namespace zelv::vpk {

struct VpkArchive {
  EntryList entries;              // in directory order
  PathText pathData;              // holds the entries' paths
  std::filesystem::path dirPath;  // the path the package was opened with
  std::string base;               // archive N is "<base>_NNN.vpk" (see archive_base)
  std::uint64_t treeEnd = 0;      // header length + tree size: where data of kDirArchive begins
  std::unordered_map<std::uint16_t, platform::ReadFile> handles;  // opened on first use
};

// Reads the directory (keeping only the entries `keep` accepts, when given). No archive file is
// opened yet.
[[nodiscard]] fsutil::FsResult<VpkArchive> open_archive(const std::filesystem::path& path, EntryPredicate keep = {});

// The open handle of archive `index` (the directory file for kDirArchive), opened and cached on
// first use; a missing archive gives its NotFound error.
[[nodiscard]] fsutil::FsResult<platform::ReadFile*> archive_handle(VpkArchive& archive, std::uint16_t index);

// The whole content of an entry: its preload bytes, then its data. Both ranges are checked against
// their files before anything is allocated; a file that ends too early fails with kind Other.
// An empty entry opens no file.
[[nodiscard]] fsutil::FsResult<std::string> read_entry(VpkArchive& archive, const VpkEntry& entry);

// The same content handed to `sink` in pieces of at most `chunk` bytes, in order, with one buffer
// of at most that size: entries of any size are copied with bounded memory. A failure of the sink
// ends the read and is returned.
using ChunkSink = std::function<fsutil::FsResult<void>(std::string_view bytes)>;
[[nodiscard]] fsutil::FsResult<void> stream_entry(VpkArchive& archive, const VpkEntry& entry, const ChunkSink& sink,
                                                  std::size_t chunk = std::size_t{1} << 20);

// Appends the content to `out` at its current position by the kernel's copy (no pass through
// user memory where the file systems allow). A caller that buffers its own writes to `out`
// flushes them first.
[[nodiscard]] fsutil::FsResult<void> copy_entry(VpkArchive& archive, const VpkEntry& entry, platform::WriteFile& out);

}  // namespace zelv::vpk

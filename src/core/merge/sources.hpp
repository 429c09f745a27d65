#pragma once
// The reading side of a merge: the mods' packages opened, the files each supplies chosen, and
// every chosen file's bytes located in its source files.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/deploy/deploy_item.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/merge/tree.hpp"
#include "core/vpk/archive.hpp"

namespace zelv::merge {

struct Source {
  vpk::VpkArchive archive;
  std::size_t item = 0;                                    // index into the merged items
  std::unordered_map<std::uint16_t, std::uint64_t> sizes;  // file sizes looked up so far, by archive index
};

// Where an entry's bytes lie in one source file.
struct Range {
  platform::ReadFile* file = nullptr;
  std::uint64_t pos = 0;
  std::uint64_t len = 0;
};

struct Collected {
  std::vector<Source> sources;
  std::vector<MergeEntry> entries;  // every path once, in the order its supplier was met
  std::deque<std::string> fixed;    // the paths written with "\", turned to "/" (entries point here)
};

// Opens every unit of every item (strongest first) and keeps each path from the first unit that
// holds it. "a\b" and "a/b" are one path. A file too large for the format fails here.
fsutil::FsResult<Collected> collect_entries(std::span<const deploy::DeployItem> items,
                                            const std::filesystem::path& library_dir);

// Source archives stay open while they are read; past this many open files they are closed and
// reopened on demand, so a large merge cannot run out of file handles.
inline constexpr std::size_t kMaxOpenFiles = 256;

// Reads the chosen entries' bytes out of their sources, keeping the count of open files bounded.
class SourceReader {
 public:
  SourceReader(std::span<const deploy::DeployItem> items, std::vector<Source>& sources)
      : items_(items), sources_(sources) {}

  // Checks that every entry's bytes lie wholly inside their files (a cut-off archive, an entry
  // past the end, a missing archive fail naming the mod). Each file's size is looked up once.
  fsutil::FsResult<void> check(std::span<const MergeEntry> entries);

  // The preload range and the data range of an entry (either may be empty), their files opened.
  // `check` also tests them against the files' sizes.
  fsutil::FsResult<std::pair<Range, Range>> ranges(std::size_t source, std::size_t entry, bool check);

  // Closes every open source file when more than the limit are open; the caller first finishes
  // any copy that uses them.
  bool crowded() const { return open_ > kMaxOpenFiles; }
  void close_all();

 private:
  std::span<const deploy::DeployItem> items_;
  std::vector<Source>& sources_;
  std::size_t open_ = 0;
};

// The message for a mod whose file could not be read.
fsutil::FsError source_error(const deploy::DeployItem& item, const std::filesystem::path& file,
                             const fsutil::FsError& cause);

}  // namespace zelv::merge

/*
 * Opens a package by reading its directory and then serves entry contents from the directory file
 * and its numbered archive files, whose read handles are opened lazily and kept in the archive's
 * `handles` map. Each of the three readers first turns an entry into a preload range and a data
 * range through ranges_of, which fetches handles via archive_handle and checks each range against
 * its file's current size. They then move the preload bytes before the data bytes, either into one
 * string, through a bounded buffer to a sink, or by a file-to-file copy.
 */
#include "core/vpk/archive.hpp"

#include <algorithm>
#include <memory>

#include "core/vpk/directory.hpp"
#include "core/vpk/paths.hpp"
#include "i18n/i18n.hpp"

namespace zelv::vpk {
namespace {

using fsutil::FsError;
using fsutil::FsResult;

// One stretch of an entry's content inside one file.
struct Range {
  platform::ReadFile* file = nullptr;
  std::uint64_t pos = 0;
  std::uint64_t len = 0;
};

FsError cut_off(const VpkEntry& entry) {
  return FsError::other(i18n::tr("VPK обрезан (данные файла {0})", {entry.path}));
}

// The preload and data ranges of an entry, each checked to lie inside its file.
FsResult<std::pair<Range, Range>> ranges_of(VpkArchive& archive, const VpkEntry& entry) {
  std::pair<Range, Range> r;
  auto place = [&](Range& range, std::uint16_t index, std::uint64_t pos, std::uint64_t len) -> FsResult<void> {
    // An empty part leaves its range at null file and zero length, so no archive file is opened
    // for it.
    if (len == 0) return {};
    auto h = archive_handle(archive, index);
    if (!h) return std::unexpected(h.error());
    auto size = (*h)->size();
    if (!size) return std::unexpected(fsutil::to_fs_error(size.error()));
    // Written as a subtraction so a huge length cannot wrap round: size 100, pos 90, len 20 gives
    // 10 < 20, a cut-off entry.
    if (pos > *size || *size - pos < len) return std::unexpected(cut_off(entry));
    range = {*h, pos, len};
    return {};
  };
  // Preload bytes always sit in the directory file, and preloadPos is already a position in that
  // file.
  if (auto ok = place(r.first, kDirArchive, entry.preloadPos, entry.preloadLen); !ok)
    return std::unexpected(ok.error());
  // Data kept in the directory file is counted from the tree's end: treeEnd 500 and offset 20 give
  // file position 520; other archives use the offset as it stands.
  const std::uint64_t data_pos = entry.archive == kDirArchive ? archive.treeEnd + entry.offset : entry.offset;
  if (auto ok = place(r.second, entry.archive, data_pos, entry.length); !ok) return std::unexpected(ok.error());
  return r;
}

// Reads exactly `len` bytes; fewer (the file shrank since it was checked) is a cut-off entry.
FsResult<void> read_exact(const Range& r, std::uint64_t at, char* dst, std::size_t len, const VpkEntry& entry) {
  auto got = r.file->read_at(r.pos + at, dst, len);
  if (!got) return std::unexpected(fsutil::to_fs_error(got.error()));
  if (*got != len) return std::unexpected(cut_off(entry));
  return {};
}

}  // namespace

FsResult<VpkArchive> open_archive(const std::filesystem::path& path, EntryPredicate keep) {
  auto dir = read_directory(path, keep ? EntryFilter::keep(std::move(keep)) : EntryFilter::none());
  if (!dir) return std::unexpected(dir.error());
  VpkArchive a;
  a.entries = std::move(dir->entries);
  a.pathData = std::move(dir->pathData);
  a.dirPath = path;
  a.base = archive_base(path);
  a.treeEnd = dir->headerLen + dir->treeSize;
  return a;
}

FsResult<platform::ReadFile*> archive_handle(VpkArchive& archive, std::uint16_t index) {
  // A cached handle is reused; pointers to unordered_map elements stay valid when later insertions
  // rehash the map.
  if (auto it = archive.handles.find(index); it != archive.handles.end()) return &it->second;
  const std::filesystem::path file = index == kDirArchive ? archive.dirPath : archive_path(archive.base, index);
  platform::ReadFile f;
  if (auto ec = f.open(file)) return std::unexpected(fsutil::to_fs_error(ec));
  return &archive.handles.emplace(index, std::move(f)).first->second;
}

FsResult<std::string> read_entry(VpkArchive& archive, const VpkEntry& entry) {
  // An empty entry answers an empty string before any file is opened.
  if (entry.preloadLen == 0 && entry.length == 0) return std::string();
  auto r = ranges_of(archive, entry);
  if (!r) return std::unexpected(r.error());
  const auto& [pre, data] = *r;
  // Both ranges lie inside their files, so the buffer is no larger than the files justify.
  std::string out(static_cast<std::size_t>(pre.len + data.len), '\0');
  if (pre.len) {
    if (auto ok = read_exact(pre, 0, out.data(), static_cast<std::size_t>(pre.len), entry); !ok)
      return std::unexpected(ok.error());
  }
  if (data.len) {
    if (auto ok = read_exact(data, 0, out.data() + pre.len, static_cast<std::size_t>(data.len), entry); !ok)
      return std::unexpected(ok.error());
  }
  return out;
}

FsResult<void> stream_entry(VpkArchive& archive, const VpkEntry& entry, const ChunkSink& sink, std::size_t chunk) {
  if (entry.preloadLen == 0 && entry.length == 0) return {};
  auto r = ranges_of(archive, entry);
  if (!r) return std::unexpected(r.error());
  // A zero chunk would never advance the loop, so at least one byte is taken per read.
  if (chunk == 0) chunk = 1;
  // The buffer is no larger than the entry: chunk 1 MiB and an entry of 300 bytes give a 300-byte
  // buffer.
  const std::size_t cap = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, r->first.len + r->second.len));
  std::unique_ptr<char[]> buf(new char[cap]);
  for (const Range* range : {&r->first, &r->second}) {
    for (std::uint64_t done = 0; done < range->len;) {
      // A 2.5 MiB range with a 1 MiB buffer is read as 1 MiB, 1 MiB and 0.5 MiB.
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(cap, range->len - done));
      if (auto ok = read_exact(*range, done, buf.get(), n, entry); !ok) return ok;
      if (auto ok = sink({buf.get(), n}); !ok) return ok;
      done += n;
    }
  }
  return {};
}

FsResult<void> copy_entry(VpkArchive& archive, const VpkEntry& entry, platform::WriteFile& out) {
  if (entry.preloadLen == 0 && entry.length == 0) return {};
  auto r = ranges_of(archive, entry);
  if (!r) return std::unexpected(r.error());
  for (const Range* range : {&r->first, &r->second}) {
    if (range->len == 0) continue;
    // Each non-empty range is copied straight from its archive file at its absolute position.
    if (auto ec = out.copy_from(*range->file, range->pos, range->len)) return std::unexpected(fsutil::to_fs_error(ec));
  }
  return {};
}

}  // namespace zelv::vpk

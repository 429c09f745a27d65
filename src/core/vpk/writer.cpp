/*
 * Builds a version-1 VPK whose data all sits in the directory file behind the tree. A first pass
 * takes each input's CRC-32 and size (source files streamed through a 1 MiB buffer) and splits its
 * path; a second groups inputs by extension, then directory, in first-seen order; a third writes
 * the tree, giving each file a running offset and recording in `order` the sequence its data must
 * follow. Header, tree and data then go to a per-process temporary file that is synced, closed and
 * renamed over the target.
 */
#include "core/vpk/writer.hpp"

#include <zlib.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/vpk/bytes.hpp"
#include "core/vpk/paths.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace zelv::vpk {
namespace {

using fsutil::FsError;
using fsutil::FsResult;

// Bound of the 32-bit offset, length and tree-size fields.
constexpr std::uint64_t kU32Max = 0xFFFFFFFFu;

// Writes through a small buffer; a chunk at least as large as the buffer goes out directly.
class BufferedOut {
 public:
  // Holds a reference to `f`, so it must not outlive that file.
  explicit BufferedOut(platform::WriteFile& f) : f_(f) { buf_.reserve(kCap); }
  // Example with an 8 KiB cap: 6 KiB buffered plus a 3 KiB chunk flushes the 6 KiB and keeps the 3
  // KiB; a 10 KiB chunk goes straight to the file after the flush.
  std::error_code write(std::string_view bytes) {
    if (buf_.size() + bytes.size() <= kCap) {
      buf_.append(bytes);
      return {};
    }
    if (auto ec = flush()) return ec;
    if (bytes.size() >= kCap) return f_.write(bytes);
    buf_.append(bytes);
    return {};
  }
  // The buffer is cleared even when the write fails.
  std::error_code flush() {
    if (buf_.empty()) return {};
    auto ec = f_.write(buf_);
    buf_.clear();
    return ec;
  }

 private:
  static constexpr std::size_t kCap = 8 * 1024;
  platform::WriteFile& f_;
  std::string buf_;
};

// CRC-32 and size of a file, read through a bounded buffer.
FsResult<std::pair<std::uint32_t, std::uint64_t>> crc_of_file(const std::filesystem::path& path) {
  platform::ReadFile f;
  if (auto ec = f.open(path)) return std::unexpected(fsutil::to_fs_error(ec));
  constexpr std::size_t kBuf = 1 << 20;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kBuf]);
  // zlib's starting CRC value; each chunk is folded in on top of it.
  uLong crc = crc32_z(0, nullptr, 0);
  std::uint64_t size = 0;
  for (;;) {
    auto n = f.read(buf.get(), kBuf);
    if (!n) return std::unexpected(fsutil::to_fs_error(n.error()));
    // A read of zero bytes is the end of the file.
    if (*n == 0) break;
    crc = crc32_z(crc, buf.get(), *n);
    size += *n;
  }
  return std::pair{static_cast<std::uint32_t>(crc), size};
}

struct DirGroup {
  std::string dir;
  std::vector<std::size_t> files;  // input indexes
};
struct ExtGroup {
  std::string ext;
  std::vector<DirGroup> dirs;
  // Maps a directory string to its position in `dirs`, so repeats join the first group and the
  // tree keeps first-seen order.
  std::unordered_map<std::string, std::size_t> dir_index;
};

}  // namespace

FsResult<WriteSummary> write_single_file(const std::filesystem::path& target, std::span<const VpkFile> files) {
  // Sizes and checksums first: the tree that holds them precedes the data.
  std::vector<std::uint32_t> crcs(files.size());
  std::vector<std::uint64_t> sizes(files.size());
  std::vector<SplitPath> parts(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const VpkFile& f = files[i];
    // A NUL would end the string early and shift the whole tree.
    if (f.path.find('\0') != std::string::npos)
      return std::unexpected(FsError::other(i18n::tr("Недопустимое имя файла в VPK: {0}", {f.path})));
    if (f.source) {
      auto r = crc_of_file(*f.source);
      if (!r) return std::unexpected(r.error());
      crcs[i] = r->first;
      sizes[i] = r->second;
    } else {
      crcs[i] =
          static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const unsigned char*>(f.data.data()), f.data.size()));
      sizes[i] = f.data.size();
    }
    parts[i] = split_path(f.path);
  }

  std::vector<ExtGroup> groups;
  std::unordered_map<std::string, std::size_t> ext_index;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The index stored is `groups.size()` before the push, which is where the new group lands.
    auto [eit, enew] = ext_index.try_emplace(parts[i].ext, groups.size());
    if (enew) groups.push_back({parts[i].ext, {}, {}});
    ExtGroup& g = groups[eit->second];
    auto [dit, dnew] = g.dir_index.try_emplace(parts[i].dir, g.dirs.size());
    if (dnew) g.dirs.push_back({parts[i].dir, {}});
    g.dirs[dit->second].files.push_back(i);
  }

  std::string tree;
  std::vector<std::size_t> order;
  order.reserve(files.size());
  std::uint64_t offset = 0;
  // Offsets and lengths are 32-bit fields: a package that does not fit them cannot be written.
  auto too_big = [] {
    return std::unexpected(FsError::other(i18n::tr("Слишком много данных для одного VPK (больше 4 ГБ)")));
  };
  for (const ExtGroup& g : groups) {
    push_cstr(tree, g.ext);
    for (const DirGroup& d : g.dirs) {
      push_cstr(tree, d.dir);
      for (std::size_t i : d.files) {
        // Only the file's start and length are checked, so the last file's end may pass 4 GiB
        // while both fields still fit.
        if (offset > kU32Max || sizes[i] > kU32Max) return too_big();
        push_cstr(tree, parts[i].name);
        push_entry_record(tree, crcs[i], kDirArchive, static_cast<std::uint32_t>(offset),
                          static_cast<std::uint32_t>(sizes[i]));
        offset += sizes[i];
        order.push_back(i);
      }
      // An empty string closes the names of a directory; the one below closes an extension's
      // directories, and the last one closes the tree.
      push_cstr(tree, "");
    }
    push_cstr(tree, "");
  }
  push_cstr(tree, "");
  if (tree.size() > kU32Max) return too_big();

  std::string header;
  push_u32(header, kSignature);
  // Version 1, so the header is 12 bytes and offsets count from the tree's end.
  push_u32(header, 1);
  push_u32(header, static_cast<std::uint32_t>(tree.size()));

  const std::filesystem::path tmp(fmt::format("{}.tmp-{}", target.native(), platform::process_id()));
  // Both failure paths remove the temporary file, ignoring any error from the removal.
  auto fail = [&](const std::error_code& ec) -> FsResult<WriteSummary> {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return std::unexpected(fsutil::to_fs_error(ec));
  };
  auto fail_with = [&](FsError e) -> FsResult<WriteSummary> {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return std::unexpected(std::move(e));
  };
  {
    platform::WriteFile out;
    if (auto ec = out.create(tmp)) return fail(ec);
    BufferedOut w(out);
    if (auto ec = w.write(header)) return fail(ec);
    if (auto ec = w.write(tree)) return fail(ec);
    // `order` follows the tree, so each file's bytes land exactly at the offset listed for it.
    for (std::size_t i : order) {
      const VpkFile& f = files[i];
      if (!f.source) {
        if (auto ec = w.write(f.data)) return fail(ec);
        continue;
      }
      // Buffered bytes must reach the file before the copy writes behind them, or the data would
      // be out of order.
      if (auto ec = w.flush()) return fail(ec);
      platform::ReadFile in;
      if (auto ec = in.open(*f.source)) return fail(ec);
      auto now = in.size();
      if (!now) return fail(now.error());
      // The checksum in the tree was taken from this many bytes; a file that shrank since cannot
      // be written as listed.
      if (*now < sizes[i]) return fail_with(FsError::other(i18n::tr("Файл изменился во время записи: {0}", {f.path})));
      // Exactly the listed byte count is copied from the start, so a file that grew contributes
      // only its first `sizes[i]` bytes.
      if (auto ec = out.copy_from(in, 0, sizes[i])) return fail(ec);
    }
    if (auto ec = w.flush()) return fail(ec);
    if (auto ec = out.sync()) return fail(ec);
    if (auto ec = out.close()) return fail(ec);
  }
  // The scope above has closed the file, so the rename moves complete, synced content.
  if (auto ec = fsutil::rename_with_retry(tmp, target)) return fail(ec);
  // `offset` has become the sum of all data sizes.
  return WriteSummary{files.size(), header.size() + tree.size() + offset};
}

}  // namespace zelv::vpk

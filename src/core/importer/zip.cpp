/*
 * Serves import entries from either a zip member or a file on disk: open_zip turns members into
 * entries with decoded, screened names, and read_zip_entry and extract_entry branch on whether an
 * entry has a disk path or a zip index. Text reads stop at a byte limit that is checked before and
 * during reading. Extraction streams through one heap buffer and checks for cancelling before each
 * read. File system errors keep their own kind, while failures of the archive's data are reported
 * as a damaged archive.
 */
#include "core/importer/zip.hpp"

#include <algorithm>
#include <memory>

#include "core/importer/import_path.hpp"
#include "core/util/ascii.hpp"
#include "core/util/text_decode.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"

namespace zelv::importer {
namespace fs = std::filesystem;
using fsutil::FsError;
using fsutil::FsResult;

namespace {

FsError damaged(std::string_view detail) { return FsError::other(i18n::tr("Архив повреждён: {0}", {detail})); }

FsError too_large(const ArchiveEntry& entry, std::uint64_t max_bytes) {
  return FsError::other(
      i18n::tr("Файл «{0}» слишком большой (больше {1} КБ)", {entry.path, std::to_string(max_bytes / 1024)}));
}

FsError no_zip() { return FsError::other("no zip"); }

FsResult<std::string> read_disk_text(const fs::path& path, const ArchiveEntry& entry, std::uint64_t max_bytes) {
  platform::ReadFile f;
  if (auto ec = f.open(path)) return std::unexpected(fsutil::to_fs_error(ec));
  // A size known at open that exceeds the limit is refused before any byte is read.
  if (auto size = f.size(); size && *size > max_bytes) return std::unexpected(too_large(entry, max_bytes));
  std::string bytes;
  char buf[65536];
  for (;;) {
    auto n = f.read(buf, sizeof buf);
    if (!n) return std::unexpected(fsutil::to_fs_error(n.error()));
    if (*n == 0) break;
    // The file may have grown since its size was read.
    if (bytes.size() + *n > max_bytes) return std::unexpected(too_large(entry, max_bytes));
    bytes.append(buf, *n);
  }
  return util::utf8_lossy(bytes);
}

}  // namespace

std::string decode_member_name(std::string_view raw) {
  std::string name = util::is_valid_utf8(raw) ? std::string(raw) : util::decode_with_bom_sniffing(raw, "IBM866");
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

bool is_listable_member_path(std::string_view path) {
  if (path.starts_with('/')) return false;
  // A letter followed by ":" at the start, such as "C:/mods", is a drive path and is refused.
  if (path.size() >= 2 && path[1] == ':' && util::ascii_alpha(path[0])) return false;
  if (path.ends_with('/')) return false;  // a folder member
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find('/', start);
    // Each "/"-separated part is checked: "a/../b" is refused, while "." or empty parts, as in
    // "a//b", pass.
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

FsResult<EntryListing> open_zip(const fs::path& path) {
  {
    // File errors (missing, busy, a folder) keep their own text and kind.
    platform::ReadFile probe;
    if (auto ec = probe.open(path)) return std::unexpected(fsutil::to_fs_error(ec));
  }
  auto archive = ZipArchive::open(path);
  if (!archive)
    return std::unexpected(FsError::other(i18n::tr("Не получилось открыть архив: {0}", {archive.error().text})));
  EntryListing listing;
  const std::uint64_t count = (*archive)->member_count();
  for (std::uint64_t i = 0; i < count; ++i) {
    // Any member that cannot be located or described fails the whole listing as a damaged archive,
    // rather than only that member being dropped.
    if (auto located = (*archive)->locate(i); !located) return std::unexpected(damaged(located.error().text));
    auto info = (*archive)->member_info(i);
    if (!info) return std::unexpected(damaged(info.error().text));
    std::string name = decode_member_name(info->raw_name);
    // A link member is no mod file, and unpacked it would only hold a path.
    if (info->link || !is_listable_member_path(name)) continue;
    listing.entries.push_back(ArchiveEntry{i, std::move(name), std::nullopt, info->size, info->crc});
  }
  listing.archive = std::move(*archive);
  return listing;
}

FsResult<std::string> read_zip_entry(ZipArchive* archive, const ArchiveEntry& entry, std::uint64_t max_bytes) {
  // An entry with a disk path is read from that file even when an archive is given.
  if (entry.disk_path) return read_disk_text(*entry.disk_path, entry, max_bytes);
  if (!archive || !entry.zip_index) return std::unexpected(no_zip());
  // The reader never yields more than the declared size, so the declared size bounds the read.
  if (entry.size > max_bytes) return std::unexpected(too_large(entry, max_bytes));
  auto reader = archive->open_member(*entry.zip_index);
  if (!reader) return std::unexpected(zip_error_to_fs(reader.error()));
  std::string bytes;
  // The reserve is bounded by max_bytes, since larger declared sizes were refused above.
  bytes.reserve(static_cast<std::size_t>(entry.size));
  char buf[65536];
  for (;;) {
    auto n = reader->read(buf, sizeof buf);
    if (!n) return std::unexpected(zip_error_to_fs(n.error()));
    if (*n == 0) break;
    if (bytes.size() + *n > max_bytes) return std::unexpected(too_large(entry, max_bytes));
    bytes.append(buf, *n);
  }
  return util::utf8_lossy(bytes);
}

FsResult<void> extract_entry(ZipArchive* archive, const ArchiveEntry& entry, const fs::path& target,
                             const std::function<bool()>* cancelled) {
  // Folders leading to the target are created first, for disk copies and zip members alike.
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  }
  if (entry.disk_path) {
    // A file on disk is copied whole by the platform call, without passing through the buffer.
    if (auto ec = platform::copy_file(*entry.disk_path, target, /*keep_mtime=*/false))
      return std::unexpected(fsutil::to_fs_error(ec));
    return {};
  }
  if (!archive || !entry.zip_index) return std::unexpected(no_zip());
  auto reader = archive->open_member(*entry.zip_index);
  // Failing to open a member's data counts as a damaged archive, unlike read_zip_entry, which
  // keeps the zip error's kind.
  if (!reader) return std::unexpected(damaged(reader.error().text));
  platform::WriteFile out;
  if (auto ec = out.create(target)) return std::unexpected(fsutil::to_fs_error(ec));
  std::unique_ptr<char[]> buf(new char[kExtractBuffer]);
  std::size_t fill = 0;
  // A failed write is the disk's failure (full, busy), not the archive's: it keeps its own kind.
  auto flush = [&]() -> FsResult<void> {
    if (auto ec = out.write(std::string_view(buf.get(), fill))) return std::unexpected(fsutil::to_fs_error(ec));
    fill = 0;
    return {};
  };
  for (;;) {
    // The check runs before every read, so a cancel is seen at most one read after it is set.
    if (cancelled && *cancelled && (*cancelled)()) return std::unexpected(cancelled_error());
    // Each read fills the rest of the buffer, so writes come in whole 1 MiB blocks except the
    // last.
    auto n = reader->read(buf.get() + fill, kExtractBuffer - fill);
    if (!n) return std::unexpected(damaged(n.error().text));
    if (*n == 0) break;
    fill += *n;
    if (fill == kExtractBuffer)
      if (auto w = flush(); !w) return w;
  }
  // The partly filled last block is written here.
  if (fill)
    if (auto w = flush(); !w) return w;
  // A close error fails the extraction just as a write error does.
  if (auto ec = out.close()) return std::unexpected(fsutil::to_fs_error(ec));
  return {};
}

}  // namespace zelv::importer

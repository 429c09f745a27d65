/*
 * Collects the files a merge copies out of the mods' packages, and later finds where each file's
 * bytes lie in its source archive files. collect_entries opens every unit of every item in order.
 * It then walks their entries and keeps the first occurrence of each path, recording which source
 * and which entry supplies it. SourceReader works over the resulting sources: ranges opens archive
 * handles as needed and can check each range against its file's size, which is cached per source.
 * check runs ranges over all chosen entries and calls close_all whenever crowded reports too many
 * open files.
 */
#include "core/merge/sources.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/merge/merge.hpp"
#include "core/vpk/paths.hpp"
#include "i18n/i18n.hpp"

namespace zelv::merge {
namespace {

namespace fs = std::filesystem;
using fsutil::FsError;
using fsutil::FsResult;

}  // namespace

// Keeps the cause's kind, so callers can still tell failure kinds apart while the text names the
// mod and the file.
FsError source_error(const deploy::DeployItem& item, const fs::path& file, const FsError& cause) {
  return {i18n::tr("Не получилось прочитать мод «{0}»: {1} — {2}",
                   {deploy::display_name(item), fsutil::path_string(file), cause.text}),
          cause.kind};
}

FsResult<Collected> collect_entries(std::span<const deploy::DeployItem> items, const fs::path& library_dir) {
  Collected out;
  // Every unit is opened first, so the list and the set of taken paths are sized once for all the
  // entries (growing them entry by entry moved the list again and again into fresh pages). A unit
  // that does not open is reported after the units before it are taken, as if read in one pass.
  std::optional<FsError> open_failure;
  std::size_t total = 0;
  // Stops at the first unit that fails to open, and later items are never opened. The sources
  // opened before it are still walked below, so a size error in an earlier unit is returned in
  // place of the open failure.
  for (std::size_t i = 0; i < items.size() && !open_failure; ++i) {
    for (const fs::path& p : unit_paths(items[i], library_dir)) {
      auto a = vpk::open_archive(p);
      if (!a) {
        open_failure = source_error(items[i], p, a.error());
        break;
      }
      // Duplicates are counted too, so the total is an upper bound on the entries kept, and the
      // reservations below never need to grow.
      total += a->entries.size();
      // The source remembers its item index so that later errors can name the mod. Its size cache
      // starts empty.
      out.sources.push_back({std::move(*a), i, {}});
    }
  }
  out.entries.reserve(total);
  std::unordered_set<std::string_view> taken;  // views into the sources' path buffers, or `fixed`
  taken.reserve(total);
  for (std::size_t src = 0; src < out.sources.size(); ++src) {
    const std::size_t item = out.sources[src].item;
    const auto& list = out.sources[src].archive.entries;
    for (std::size_t j = 0; j < list.size(); ++j) {
      const vpk::VpkEntry& e = list[j];
      std::string_view path = e.path;
      // Only paths containing a backslash are copied, into `fixed`. A deque's emplace_back leaves
      // earlier elements in place, so views already stored in `taken` and `entries` stay valid.
      if (path.find('\\') != std::string_view::npos) {
        std::string& f = out.fixed.emplace_back(path);
        std::replace(f.begin(), f.end(), '\\', '/');
        path = f;
      }
      // The first source wins: sources are walked in item order, so "a\b" met after a stronger
      // "a/b" is dropped, as is a repeat inside one archive.
      if (!taken.insert(path).second) continue;
      // Only entries that are kept are size-checked, so an oversized file hidden by a stronger
      // mod's copy does not fail the merge.
      if (e.size > kU32Max)
        return std::unexpected(FsError::other(i18n::tr("Файл {0} мода «{1}» больше 4 ГБ, в VPK такой не записать",
                                                       {std::string(path), deploy::display_name(items[item])})));
      // j is the entry's index in its own archive, which ranges later uses to find it again.
      out.entries.push_back({path, src, j, e.size, e.crc});
    }
  }
  if (open_failure) return std::unexpected(std::move(*open_failure));
  return out;
}

// place leaves a zero-length range as a default Range, with a null file and no handle opened.
// open_ grows by however many handles archive_handle added, so files reopened after close_all are
// counted again. With check set, each archive index's size is asked for once and cached in the
// source. The bound is written as size - pos < len so it cannot overflow: with size 100, pos 90
// and len 20, 10 < 20 fails.
FsResult<std::pair<Range, Range>> SourceReader::ranges(std::size_t source, std::size_t entry, bool check) {
  Source& s = sources_[source];
  const vpk::VpkEntry& e = s.archive.entries[entry];
  auto place = [&](Range& r, std::uint16_t index, std::uint64_t pos, std::uint64_t len) -> FsResult<void> {
    if (len == 0) return {};
    auto file = [&] {
      return index == vpk::kDirArchive ? s.archive.dirPath : vpk::archive_path(s.archive.base, index);
    };
    const std::size_t before = s.archive.handles.size();
    auto h = vpk::archive_handle(s.archive, index);
    open_ += s.archive.handles.size() - before;
    if (!h) return std::unexpected(source_error(items_[s.item], file(), h.error()));
    if (check) {
      auto known = s.sizes.find(index);
      if (known == s.sizes.end()) {
        auto size = (*h)->size();
        if (!size) return std::unexpected(source_error(items_[s.item], file(), fsutil::to_fs_error(size.error())));
        known = s.sizes.emplace(index, *size).first;
      }
      if (pos > known->second || known->second - pos < len)
        return std::unexpected(source_error(
            items_[s.item], file(), FsError::other(i18n::tr("VPK обрезан (данные файла {0})", {std::string(e.path)}))));
    }
    r = {*h, pos, len};
    return {};
  };
  std::pair<Range, Range> r;
  // Preload bytes always lie in the directory file itself.
  if (auto ok = place(r.first, vpk::kDirArchive, e.preloadPos, e.preloadLen); !ok) return std::unexpected(ok.error());
  // Data kept inside the directory file is addressed from the end of the tree: treeEnd 1000 and
  // offset 16 give 1016. Offsets in numbered archives are absolute.
  const std::uint64_t at = e.archive == vpk::kDirArchive ? s.archive.treeEnd + e.offset : e.offset;
  if (auto ok = place(r.second, e.archive, at, e.length); !ok) return std::unexpected(ok.error());
  return r;
}

// The ranges are only tested and then discarded, so nothing is reading at that moment and handles
// can be closed between entries.
FsResult<void> SourceReader::check(std::span<const MergeEntry> entries) {
  for (const MergeEntry& m : entries) {
    if (auto ok = ranges(m.source, m.entry, /*check=*/true); !ok) return std::unexpected(ok.error());
    if (crowded()) close_all();
  }
  return {};
}

// Resets the count together with the handles, so later ranges calls count the files they open from
// zero.
void SourceReader::close_all() {
  for (Source& s : sources_) s.archive.handles.clear();
  open_ = 0;
}

}  // namespace zelv::merge

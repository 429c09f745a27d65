#include "core/util/digest.hpp"
#include "core/merge/merge.hpp"


#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/merge/manifest.hpp"
#include "core/vpk/archive.hpp"
#include "core/vpk/bytes.hpp"
#include "core/vpk/paths.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"

namespace zelv::merge {
namespace {

namespace fs = std::filesystem;
using fsutil::FsError;
using fsutil::FsResult;

constexpr std::uint64_t kU32Max = 0xFFFFFFFFu;
// Source archives stay open for the whole copy; past this many open files they are closed and
// reopened on demand, so a large overflow cannot run out of file handles.
constexpr std::size_t kMaxOpenFiles = 256;
constexpr std::uint64_t kWritebackEvery = 32u << 20;

struct Source {
  vpk::VpkArchive archive;
  std::size_t item = 0;  // index into the merged items
};

FsError source_error(const deploy::DeployItem& item, const fs::path& file, const FsError& cause) {
  return {i18n::tr("Не получилось прочитать мод «{0}»: {1} — {2}",
                   {deploy::display_name(item), fsutil::path_string(file), cause.text}),
          cause.kind};
}

FsError write_error(const fs::path& file, const FsError& cause) {
  return {i18n::tr("Не получилось записать {0}: {1}", {fsutil::path_string(file), cause.text}), cause.kind};
}
FsError write_error(const fs::path& file, const std::error_code& ec) { return write_error(file, fsutil::to_fs_error(ec)); }

// Where an entry's bytes lie: its preload in the directory file, then its data.
struct Range {
  platform::ReadFile* file = nullptr;
  std::uint64_t pos = 0;
  std::uint64_t len = 0;
};
struct Fault {
  fs::path file;
  FsError error;
};

// The entry's two ranges, their files opened; with `check`, each range is also checked to lie
// wholly inside its file (a cut-off archive, an entry pointing past its end).
std::expected<std::pair<Range, Range>, Fault> resolve(vpk::VpkArchive& a, const vpk::VpkEntry& e, bool check) {
  auto place = [&](Range& r, std::uint16_t index, std::uint64_t pos, std::uint64_t len) -> std::optional<Fault> {
    if (len == 0) return std::nullopt;
    auto h = vpk::archive_handle(a, index);
    auto file = [&] { return index == vpk::kDirArchive ? a.dirPath : vpk::archive_path(a.base, index); };
    if (!h) return Fault{file(), h.error()};
    if (check) {
      auto size = (*h)->size();
      if (!size) return Fault{file(), fsutil::to_fs_error(size.error())};
      if (pos > *size || *size - pos < len)
        return Fault{file(), FsError::other(i18n::tr("VPK обрезан (данные файла {0})", {e.path}))};
    }
    r = {*h, pos, len};
    return std::nullopt;
  };
  std::pair<Range, Range> r;
  if (auto bad = place(r.first, vpk::kDirArchive, e.preloadPos, e.preloadLen)) return std::unexpected(std::move(*bad));
  if (auto bad = place(r.second, e.archive, e.archive == vpk::kDirArchive ? a.treeEnd + e.offset : e.offset, e.length))
    return std::unexpected(std::move(*bad));
  return r;
}

// Counts the source files held open; the caller closes them all when there are too many.
class OpenFiles {
 public:
  explicit OpenFiles(std::vector<Source>& sources) : sources_(sources) {}
  template <class Op>
  auto with(Source& s, Op&& op) {
    const std::size_t before = s.archive.handles.size();
    auto r = op();
    open_ += s.archive.handles.size() - before;
    return r;
  }
  bool crowded() const { return open_ > kMaxOpenFiles; }
  void close_all() {
    for (Source& s : sources_) s.archive.handles.clear();
    open_ = 0;
  }

 private:
  std::vector<Source>& sources_;
  std::size_t open_ = 0;
};

// The package built before for this key, when its manifest reads back and names exactly this
// package's archives, all present.
std::optional<MergeResult> reusable(const fs::path& dir_file, const std::string& base) {
  auto text = fsutil::read_file(manifest_path(dir_file));
  if (!text) return std::nullopt;
  auto manifest = manifest_from_json(*text);
  if (!manifest || manifest->parts.empty()) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(dir_file, ec)) return std::nullopt;
  MergeResult r{dir_file, {}};
  for (std::size_t i = 0; i < manifest->parts.size(); ++i) {
    fs::path expected = vpk::archive_path(base, static_cast<std::uint32_t>(i));
    // A manifest naming other files than this package's own archives is not this package's.
    if (manifest->parts[i] != fsutil::path_string(expected) || !fs::is_regular_file(expected, ec)) return std::nullopt;
    r.parts.push_back(std::move(expected));
  }
  return r;
}

// Deletes the files of a previous package; failures are ignored (a leftover is deleted next time).
FsResult<void> delete_old_packages(const fs::path& out_dir) {
  std::error_code ec;
  fs::directory_iterator it(out_dir, ec);
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  std::vector<fs::path> doomed;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (!it->path().filename().native().starts_with("merged_")) continue;
    std::error_code type_ec;
    if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) continue;
    doomed.push_back(it->path());
  }
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  for (const fs::path& p : doomed) fs::remove(p, ec);
  return {};
}

FsResult<void> write_dir_file(const fs::path& dir_file, const std::string& tree) {
  std::string bytes;
  bytes.reserve(vpk::kHeaderLenV1 + tree.size());
  vpk::push_u32(bytes, vpk::kSignature);
  vpk::push_u32(bytes, 1);
  vpk::push_u32(bytes, static_cast<std::uint32_t>(tree.size()));
  bytes.append(tree);
  platform::WriteFile out;
  std::error_code ec = out.create(dir_file);
  if (!ec) ec = out.write(bytes);
  if (!ec) ec = out.sync();
  if (!ec) ec = out.close();
  if (ec) return std::unexpected(write_error(dir_file, ec));
  return {};
}

}  // namespace

std::vector<fs::path> unit_paths(const deploy::DeployItem& item, const fs::path& library_dir) {
  std::vector<fs::path> out;
  out.reserve(item.units.size());
  for (const library::Unit& u : item.units) out.push_back(library_dir / item.id / fs::path(u.dir));
  return out;
}

FsResult<std::string> merge_key(std::span<const deploy::DeployItem> items, const fs::path& library_dir) {
  util::Digest digest(util::DigestKind::Sha1);
  for (const deploy::DeployItem& item : items) {
    for (const fs::path& p : unit_paths(item, library_dir)) {
      std::error_code ec;
      const std::uint64_t size = fs::file_size(p, ec);
      if (ec) return std::unexpected(source_error(item, p, fsutil::to_fs_error(ec)));
      const auto t = fs::last_write_time(p, ec);
      if (ec) return std::unexpected(source_error(item, p, fsutil::to_fs_error(ec)));
      const auto ms = static_cast<long long>(std::llround(fsutil::file_time_to_ms(t)));
      const std::string line = fmt::format("{}|{}|{}\n", p.native(), size, ms);
      digest.update(line);
    }
  }
  return digest.hex().substr(0, 16);
}

FsResult<MergeResult> merge_mods(std::span<const deploy::DeployItem> items, const fs::path& library_dir,
                                 const fs::path& out_dir, const MergeProgress& progress, std::uint64_t archive_limit) {
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) return std::unexpected(write_error(out_dir, ec));

  auto key = merge_key(items, library_dir);
  if (!key) return std::unexpected(key.error());
  const fs::path dir_file = out_dir / fmt::format("merged_{}_dir.vpk", *key);
  const std::string base = vpk::archive_base(dir_file);
  if (auto reused = reusable(dir_file, base)) return std::move(*reused);

  // Every file once: the first item (and unit) in order that holds a path supplies it.
  std::vector<Source> sources;
  std::vector<MergeEntry> entries;
  std::unordered_set<std::string_view> taken;  // views into the sources' entry paths (stable)
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (const fs::path& p : unit_paths(items[i], library_dir)) {
      auto a = vpk::open_archive(p);
      if (!a) return std::unexpected(source_error(items[i], p, a.error()));
      sources.push_back({std::move(*a), i});
      const std::size_t src = sources.size() - 1;
      auto& list = sources.back().archive.entries;
      for (std::size_t j = 0; j < list.size(); ++j) {
        vpk::VpkEntry& e = list[j];
        // "a\b" and "a/b" are one file of the game: store it once.
        std::replace(e.path.begin(), e.path.end(), '\\', '/');
        if (!taken.insert(e.path).second) continue;
        if (e.size > kU32Max)
          return std::unexpected(FsError::other(i18n::tr("Файл {0} мода «{1}» больше 4 ГБ, в VPK такой не записать",
                                                          {e.path, deploy::display_name(items[i])})));
        entries.push_back({e.path, src, j, e.size, e.crc});
      }
    }
  }
  std::unordered_set<std::string_view>().swap(taken);

  // A broken source (cut short, an entry past the end of its archive, a missing archive) fails
  // here, before the previous package is deleted.
  OpenFiles open(sources);
  for (const MergeEntry& m : entries) {
    Source& s = sources[m.source];
    auto ok = open.with(s, [&] { return resolve(s.archive, s.archive.entries[m.entry], /*check=*/true); });
    if (!ok) return std::unexpected(source_error(items[s.item], ok.error().file, ok.error().error));
    if (open.crowded()) open.close_all();
  }

  const std::uint64_t total = entries.size();
  const std::vector<ExtGroup> tree = build_tree(std::move(entries));
  SplitCursor cursor;
  cursor.archives.reserve(total);
  auto tree_bytes = write_split_tree(tree, cursor, archive_limit);
  if (!tree_bytes) return std::unexpected(FsError::other(std::move(tree_bytes.error())));

  if (auto ok = delete_old_packages(out_dir); !ok) return std::unexpected(ok.error());
  if (auto ok = write_dir_file(dir_file, *tree_bytes); !ok) return std::unexpected(ok.error());
  std::string().swap(*tree_bytes);

  MergeResult result{dir_file, {}};
  platform::WriteFile out;
  auto finish_archive = [&]() -> FsResult<void> {
    if (!out.is_open()) return {};
    std::error_code e = out.sync();
    if (!e) e = out.close();
    if (e) return std::unexpected(write_error(result.parts.back(), e));
    return {};
  };
  auto start_archive = [&](std::uint16_t n) -> FsResult<void> {
    if (auto ok = finish_archive(); !ok) return ok;
    result.parts.push_back(vpk::archive_path(base, n));
    if (auto e = out.create(result.parts.back())) return std::unexpected(write_error(result.parts.back(), e));
    return {};
  };

  // Bytes that follow each other in one source file go out in one kernel copy: a mod whose files
  // lie in tree order is copied in a few calls, not one per file.
  Range run;
  std::vector<std::size_t> run_files;  // tree positions of the files in the run
  std::vector<const TreeFile*> by_pos;
  by_pos.reserve(total);
  for (const ExtGroup& g : tree)
    for (const DirGroup& d : g.dirs)
      for (const TreeFile& f : d.files) by_pos.push_back(&f);
  std::uint64_t unsynced = 0;  // bytes copied since the disk was last asked to write
  auto flush = [&]() -> FsResult<void> {
    if (run.len != 0) {
      // Long runs go in slices, so the disk writes while the copy goes on and the final sync
      // finds little left.
      std::error_code e;
      for (std::uint64_t at = 0; at < run.len && !e;) {
        const std::uint64_t n = std::min(run.len - at, kWritebackEvery - unsynced);
        e = out.copy_from(*run.file, run.pos + at, n);
        at += n;
        unsynced += n;
        if (unsynced >= kWritebackEvery) {
          out.start_writeback();
          unsynced = 0;
        }
      }
      if (e) {
        // Blame a source only when one is at fault; otherwise writing failed (disk full...).
        for (std::size_t k : run_files) {
          Source& s = sources[by_pos[k]->source];
          auto ok = resolve(s.archive, s.archive.entries[by_pos[k]->entry], /*check=*/true);
          if (!ok) return std::unexpected(source_error(items[s.item], ok.error().file, ok.error().error));
        }
        return std::unexpected(write_error(result.parts.back(), e));
      }
    }
    run = {};
    run_files.clear();
    return {};
  };
  auto append = [&](const Range& r, std::size_t k) -> FsResult<void> {
    if (r.len == 0) return {};
    if (run.len != 0 && (run.file != r.file || run.pos + run.len != r.pos)) {
      if (auto ok = flush(); !ok) return ok;
    }
    if (run.len == 0) run = r;
    else run.len += r.len;
    if (run_files.empty() || run_files.back() != k) run_files.push_back(k);
    return {};
  };

  std::optional<std::uint16_t> current;
  for (std::size_t k = 0; k < total; ++k) {
    const std::uint16_t n = cursor.archives[k];
    if (current != n) {
      if (auto ok = flush(); !ok) return std::unexpected(ok.error());
      if (auto ok = start_archive(n); !ok) return std::unexpected(ok.error());
      current = n;
    }
    if (open.crowded()) {
      if (auto ok = flush(); !ok) return std::unexpected(ok.error());
      open.close_all();
    }
    Source& s = sources[by_pos[k]->source];
    auto ranges = open.with(s, [&] { return resolve(s.archive, s.archive.entries[by_pos[k]->entry], /*check=*/false); });
    if (!ranges) return std::unexpected(source_error(items[s.item], ranges.error().file, ranges.error().error));
    if (auto ok = append(ranges->first, k); !ok) return std::unexpected(ok.error());
    if (auto ok = append(ranges->second, k); !ok) return std::unexpected(ok.error());
    const std::uint64_t done = k + 1;
    if (progress && done % kProgressEvery == 0) {
      if (auto ok = flush(); !ok) return std::unexpected(ok.error());
      progress(done, total);
    }
  }
  if (auto ok = flush(); !ok) return std::unexpected(ok.error());
  if (auto ok = finish_archive(); !ok) return std::unexpected(ok.error());
  if (result.parts.empty()) {
    if (auto ok = start_archive(0); !ok) return std::unexpected(ok.error());
    if (auto ok = finish_archive(); !ok) return std::unexpected(ok.error());
  }

  MergeManifest manifest;
  for (const fs::path& p : result.parts) manifest.parts.push_back(fsutil::path_string(p));
  for (const deploy::DeployItem& item : items) manifest.mods.push_back(item.id);
  manifest.files = total;
  auto bytes = manifest_to_json(manifest);
  if (!bytes) return std::unexpected(FsError::other(std::move(bytes.error())));
  const fs::path manifest_file = manifest_path(dir_file);
  if (auto e = platform::write_file(manifest_file, *bytes, /*durable=*/true)) return std::unexpected(write_error(manifest_file, e));
  return result;
}

}  // namespace zelv::merge

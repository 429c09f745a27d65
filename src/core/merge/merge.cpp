#include "core/merge/merge.hpp"

#include <openssl/evp.h>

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

// Whether the entry's preload and data lie wholly inside their files; on failure the file at fault
// and why.
std::optional<std::pair<fs::path, FsError>> check_entry(vpk::VpkArchive& a, const vpk::VpkEntry& e) {
  auto check = [&](std::uint16_t index, std::uint64_t pos, std::uint64_t len) -> std::optional<std::pair<fs::path, FsError>> {
    if (len == 0) return std::nullopt;
    fs::path file = index == vpk::kDirArchive ? a.dirPath : vpk::archive_path(a.base, index);
    auto h = vpk::archive_handle(a, index);
    if (!h) return std::pair{std::move(file), h.error()};
    auto size = (*h)->size();
    if (!size) return std::pair{std::move(file), fsutil::to_fs_error(size.error())};
    if (pos > *size || *size - pos < len)
      return std::pair{std::move(file), FsError::other(i18n::tr("VPK обрезан (данные файла {0})", {e.path}))};
    return std::nullopt;
  };
  if (auto bad = check(vpk::kDirArchive, e.preloadPos, e.preloadLen)) return bad;
  return check(e.archive, e.archive == vpk::kDirArchive ? a.treeEnd + e.offset : e.offset, e.length);
}

// Counts the source files held open and closes them all when there are too many.
class OpenFiles {
 public:
  explicit OpenFiles(std::vector<Source>& sources) : sources_(sources) {}
  template <class Op>
  auto with(Source& s, Op&& op) {
    const std::size_t before = s.archive.handles.size();
    auto r = op();
    open_ += s.archive.handles.size() - before;
    if (open_ > kMaxOpenFiles) {
      for (Source& other : sources_) other.archive.handles.clear();
      open_ = 0;
    }
    return r;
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
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1)
    return std::unexpected(FsError::other("SHA-1 unavailable"));
  for (const deploy::DeployItem& item : items) {
    for (const fs::path& p : unit_paths(item, library_dir)) {
      std::error_code ec;
      const std::uint64_t size = fs::file_size(p, ec);
      if (ec) return std::unexpected(source_error(item, p, fsutil::to_fs_error(ec)));
      const auto t = fs::last_write_time(p, ec);
      if (ec) return std::unexpected(source_error(item, p, fsutil::to_fs_error(ec)));
      const auto ms = static_cast<long long>(std::llround(fsutil::file_time_to_ms(t)));
      const std::string line = fmt::format("{}|{}|{}\n", p.native(), size, ms);
      EVP_DigestUpdate(ctx.get(), line.data(), line.size());
    }
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  std::string hex;
  for (unsigned int i = 0; i < len && hex.size() < 16; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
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
    auto bad = open.with(s, [&] { return check_entry(s.archive, s.archive.entries[m.entry]); });
    if (bad) return std::unexpected(source_error(items[s.item], bad->first, bad->second));
  }

  if (auto ok = delete_old_packages(out_dir); !ok) return std::unexpected(ok.error());

  const std::uint64_t total = entries.size();
  const std::vector<ExtGroup> tree = build_tree(std::move(entries));
  SplitCursor cursor;
  cursor.archives.reserve(total);
  auto tree_bytes = write_split_tree(tree, cursor, archive_limit);
  if (!tree_bytes) return std::unexpected(FsError::other(std::move(tree_bytes.error())));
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

  std::uint64_t done = 0;
  std::optional<std::uint16_t> current;
  for (const ExtGroup& g : tree) {
    for (const DirGroup& d : g.dirs) {
      for (const TreeFile& f : d.files) {
        const std::uint16_t n = cursor.archives[done];
        if (current != n) {
          if (auto ok = start_archive(n); !ok) return std::unexpected(ok.error());
          current = n;
        }
        Source& s = sources[f.source];
        const vpk::VpkEntry& e = s.archive.entries[f.entry];
        auto copied = open.with(s, [&] { return vpk::copy_entry(s.archive, e, out); });
        if (!copied) {
          // Blame the source only when it is at fault; otherwise writing failed (disk full...).
          if (auto bad = check_entry(s.archive, e)) return std::unexpected(source_error(items[s.item], bad->first, bad->second));
          return std::unexpected(write_error(result.parts.back(), copied.error()));
        }
        ++done;
        if (progress && done % kProgressEvery == 0) progress(done, total);
      }
    }
  }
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

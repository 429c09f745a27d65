#include "core/merge/merge.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/merge/manifest.hpp"
#include "core/merge/sources.hpp"
#include "core/util/digest.hpp"
#include "core/vpk/archive.hpp"
#include "core/vpk/bytes.hpp"
#include "core/vpk/directory.hpp"
#include "core/vpk/paths.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"

namespace zelv::merge {
namespace {

namespace fs = std::filesystem;
using fsutil::FsError;
using fsutil::FsResult;

FsError write_error(const fs::path& file, const FsError& cause) {
  return {i18n::tr("Не получилось записать {0}: {1}", {fsutil::path_string(file), cause.text}), cause.kind};
}
FsError write_error(const fs::path& file, const std::error_code& ec) {
  return write_error(file, fsutil::to_fs_error(ec));
}

// Whether a file is exactly `size` bytes long.
bool sized(const fs::path& p, std::uint64_t size) {
  std::error_code ec;
  const std::uint64_t got = fs::file_size(p, ec);
  return !ec && got == size;
}

// The package built before for this key, when its manifest reads back and names exactly this
// package's archives, all present and each exactly as long as the directory's entries say. The
// package is written without flushing (it is rebuilt from the library whenever needed): after a
// crash before the disk had all of it, a file comes back shorter, and the package is built again.
std::optional<MergeResult> reusable(const fs::path& dir_file, const std::string& base) {
  auto text = fsutil::read_file(manifest_path(dir_file));
  if (!text) return std::nullopt;
  auto manifest = manifest_from_json(*text);
  if (!manifest || manifest->parts.empty()) return std::nullopt;
  auto extent = vpk::data_extent(dir_file);
  // The merged directory holds no data of its own behind the tree.
  if (!extent || extent->fileSize != extent->treeEnd || extent->ends.contains(vpk::kDirArchive)) return std::nullopt;
  MergeResult r{dir_file, {}};
  for (std::size_t i = 0; i < manifest->parts.size(); ++i) {
    const auto index = static_cast<std::uint16_t>(i);
    fs::path expected = vpk::archive_path(base, index);
    // A manifest naming other files than this package's own archives is not this package's.
    if (manifest->parts[i] != fsutil::path_string(expected)) return std::nullopt;
    auto end = extent->ends.find(index);
    if (!sized(expected, end == extent->ends.end() ? 0 : end->second)) return std::nullopt;
    r.parts.push_back(std::move(expected));
  }
  if (!extent->ends.empty() && extent->ends.rbegin()->first >= r.parts.size()) return std::nullopt;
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
  if (auto ec = platform::write_file(dir_file, bytes, /*durable=*/false))
    return std::unexpected(write_error(dir_file, ec));
  return {};
}

// Copies every file's bytes, in tree order, into the archive the split gave it. Bytes that follow
// each other in one source file go out in one kernel copy: a mod whose files lie in tree order is
// copied in a few calls, not one per file.
class ArchiveWriter {
 public:
  ArchiveWriter(SourceReader& reader, std::string base) : reader_(reader), base_(std::move(base)) {}

  FsResult<std::vector<fs::path>> write(const std::vector<ExtGroup>& tree, const std::vector<std::uint16_t>& archives,
                                        const MergeProgress& progress) {
    std::vector<const TreeFile*> by_pos;
    by_pos.reserve(archives.size());
    for (const ExtGroup& g : tree)
      for (const DirGroup& d : g.dirs)
        for (const TreeFile& f : d.files) by_pos.push_back(&f);
    by_pos_ = &by_pos;
    const std::uint64_t total = by_pos.size();
    std::optional<std::uint16_t> current;
    for (std::size_t k = 0; k < total; ++k) {
      if (current != archives[k]) {
        if (auto ok = start_archive(archives[k]); !ok) return std::unexpected(ok.error());
        current = archives[k];
      }
      if (reader_.crowded()) {
        if (auto ok = flush(); !ok) return std::unexpected(ok.error());
        reader_.close_all();
      }
      auto ranges = reader_.ranges(by_pos[k]->source, by_pos[k]->entry, /*check=*/false);
      if (!ranges) return std::unexpected(ranges.error());
      if (auto ok = append(ranges->first, k); !ok) return std::unexpected(ok.error());
      if (auto ok = append(ranges->second, k); !ok) return std::unexpected(ok.error());
      const std::uint64_t done = k + 1;
      if (progress && done % kProgressEvery == 0) {
        if (auto ok = flush(); !ok) return std::unexpected(ok.error());
        progress(done, total);
      }
    }
    // An empty package still has its first archive.
    if (parts_.empty())
      if (auto ok = start_archive(0); !ok) return std::unexpected(ok.error());
    if (auto ok = finish_archive(); !ok) return std::unexpected(ok.error());
    return std::move(parts_);
  }

 private:
  FsResult<void> finish_archive() {
    if (auto ok = flush(); !ok) return ok;
    if (!out_.is_open()) return {};
    if (auto e = out_.close()) return std::unexpected(write_error(parts_.back(), e));
    return {};
  }
  FsResult<void> start_archive(std::uint16_t n) {
    if (auto ok = finish_archive(); !ok) return ok;
    parts_.push_back(vpk::archive_path(base_, n));
    if (auto e = out_.create(parts_.back())) return std::unexpected(write_error(parts_.back(), e));
    return {};
  }
  FsResult<void> flush() {
    if (run_.len != 0) {
      if (auto e = out_.copy_from(*run_.file, run_.pos, run_.len)) {
        // Blame a source only when one is at fault; otherwise writing failed (disk full...).
        for (std::size_t k : run_files_) {
          const TreeFile* f = (*by_pos_)[k];
          if (auto ok = reader_.ranges(f->source, f->entry, /*check=*/true); !ok) return std::unexpected(ok.error());
        }
        return std::unexpected(write_error(parts_.back(), e));
      }
    }
    run_ = {};
    run_files_.clear();
    return {};
  }
  FsResult<void> append(const Range& r, std::size_t k) {
    if (r.len == 0) return {};
    if (run_.len != 0 && (run_.file != r.file || run_.pos + run_.len != r.pos)) {
      if (auto ok = flush(); !ok) return ok;
    }
    if (run_.len == 0)
      run_ = r;
    else
      run_.len += r.len;
    if (run_files_.empty() || run_files_.back() != k) run_files_.push_back(k);
    return {};
  }

  SourceReader& reader_;
  const std::string base_;
  const std::vector<const TreeFile*>* by_pos_ = nullptr;
  platform::WriteFile out_;
  std::vector<fs::path> parts_;
  Range run_;
  std::vector<std::size_t> run_files_;  // tree positions of the files in the run
};

FsResult<void> write_manifest(const MergeResult& result, std::span<const deploy::DeployItem> items,
                              std::uint64_t files) {
  MergeManifest manifest;
  for (const fs::path& p : result.parts) manifest.parts.push_back(fsutil::path_string(p));
  for (const deploy::DeployItem& item : items) manifest.mods.push_back(item.id);
  manifest.files = files;
  auto bytes = manifest_to_json(manifest);
  if (!bytes) return std::unexpected(FsError::other(std::move(bytes.error())));
  const fs::path file = manifest_path(result.dir);
  if (auto e = platform::write_file(file, *bytes, /*durable=*/false)) return std::unexpected(write_error(file, e));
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
      const auto stamp = fsutil::size_and_mtime(p);
      if (!stamp) return std::unexpected(source_error(item, p, fsutil::to_fs_error(stamp.error())));
      const auto ms = static_cast<long long>(std::llround(stamp->mtimeMs));
      const std::string line = fmt::format("{}|{}|{}\n", p.native(), stamp->size, ms);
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

  // 1. The key, and the package built before for it.
  auto key = merge_key(items, library_dir);
  if (!key) return std::unexpected(key.error());
  const fs::path dir_file = out_dir / fmt::format("merged_{}_dir.vpk", *key);
  const std::string base = vpk::archive_base(dir_file);
  if (auto reused = reusable(dir_file, base)) return std::move(*reused);

  // 2. Every file once, from the strongest mod that holds it.
  auto collected = collect_entries(items, library_dir);
  if (!collected) return std::unexpected(collected.error());
  std::vector<Source>& sources = collected->sources;

  // 3. A broken source (cut short, an entry past the end of its archive, a missing archive) fails
  // here, before the previous package is deleted.
  SourceReader reader(items, sources);
  if (auto ok = reader.check(collected->entries); !ok) return std::unexpected(ok.error());

  // 4. The tree, and the archive of every file.
  const std::uint64_t total = collected->entries.size();
  // The tree's names are views into the sources and `collected`, both held until the package is written.
  const std::vector<ExtGroup> tree = build_tree(collected->entries);
  SplitCursor cursor;
  cursor.archives.reserve(total);
  auto tree_bytes = write_split_tree(tree, cursor, archive_limit);
  if (!tree_bytes) return std::unexpected(FsError::other(std::move(tree_bytes.error())));

  // 5. The package, replacing the previous one; the manifest last, so only a whole package has one.
  if (auto ok = delete_old_packages(out_dir); !ok) return std::unexpected(ok.error());
  if (auto ok = write_dir_file(dir_file, *tree_bytes); !ok) return std::unexpected(ok.error());
  std::string().swap(*tree_bytes);
  ArchiveWriter writer(reader, base);
  auto parts = writer.write(tree, cursor.archives, progress);
  if (!parts) return std::unexpected(parts.error());
  MergeResult result{dir_file, std::move(*parts)};
  if (auto ok = write_manifest(result, items, total); !ok) return std::unexpected(ok.error());
  return result;
}

}  // namespace zelv::merge

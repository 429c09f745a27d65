/*
 * Builds a backup from a library state in three steps: manifest_of gathers the state's records
 * into a Manifest, plan_export lists each regular file in the folder of every manifest mod with
 * its size, and write_backup writes the manifest text and then the planned files into a zip. The
 * plan's total is the second number given to the progress callback. The archive is written under a
 * ".part" name and moved onto the target only after the writer closes without error, so a failed
 * run never leaves a half-written file under the target's name.
 */
#include "core/backup/export.hpp"

#include <unordered_set>

#include "core/library/settings_record.hpp"
#include "core/net/download.hpp"
#include "core/util/ascii.hpp"

namespace zelv::backup {
namespace fs = std::filesystem;
using fsutil::FsError;
using fsutil::FsResult;

Manifest manifest_of(const library::State& state, std::string version, std::int64_t created_at) {
  Manifest m;
  m.format = kFormat;
  m.app = "Zelvora";
  m.version = std::move(version);
  m.createdAt = created_at;
  // taken holds each id once. An id repeated in the order, or one with no record, adds nothing, so
  // every record lands in m.mods exactly once.
  std::unordered_set<std::string> taken;
  for (const auto& id : state.order) {
    const library::ModRec* mod = state.mods.find(id);
    if (!mod || !taken.insert(id).second) continue;
    m.mods.push_back(*mod);
  }
  // Records the order never names come next, in the mods container's iteration order. For example,
  // order [b, a, b] with records a, b and c gives b, a, then c.
  for (const auto& [id, mod] : state.mods)
    if (!taken.contains(id)) m.mods.push_back(mod);
  // The order is copied unchanged, repeats and unknown ids included; only m.mods is deduplicated.
  m.order = state.order;
  m.profiles = state.profiles;
  m.activeProfile = state.activeProfile;
  // The settings are turned into a JSON value first, then stripped of the keys that
  // portable_settings removes.
  m.settings = portable_settings(library::settings_to_value(state.settings));
  m.console = state.console;
  m.random = state.random;
  return m;
}

importer::ZipMethod entry_method(std::string_view name) {
  // The suffix test ignores case, so "x/pak01.VPK" is stored. A name shorter than four characters
  // is always deflated.
  const bool vpk = name.size() >= 4 && util::iequals_ascii(name.substr(name.size() - 4), ".vpk");
  return vpk ? importer::ZipMethod::Stored : importer::ZipMethod::Deflate;
}

FsResult<ExportPlan> plan_export(const fs::path& library_dir, const Manifest& manifest) {
  ExportPlan plan;
  for (const auto& mod : manifest.mods) {
    // Each mod's files are under library_dir/<id>. A folder that cannot be listed fails the whole
    // plan with the listing's error.
    const fs::path folder = library_dir / mod.id;
    std::vector<std::string> files;
    if (auto r = fsutil::list_files_relative(folder, "", files); !r) return std::unexpected(r.error());
    for (const auto& rel : files) {
      const fs::path path = folder / fs::path(rel);
      std::error_code ec;
      // symlink_status judges a link itself rather than its target, so is_regular_file skips links
      // instead of following them.
      const fs::file_status st = fs::symlink_status(path, ec);
      if (ec) return std::unexpected(fsutil::to_fs_error(ec));
      if (!fs::is_regular_file(st)) continue;
      const std::uint64_t size = fs::file_size(path, ec);
      if (ec) return std::unexpected(fsutil::to_fs_error(ec));
      // The entry name always joins its parts with '/' and adds rel as the listing returned it.
      plan.items.push_back({"library/" + mod.id + "/" + rel, path, size});
      plan.total += size;
    }
  }
  return plan;
}

FsResult<std::uint64_t> write_backup(const fs::path& target, const Manifest& manifest, const ExportPlan& plan,
                                     const ExportOptions& options) {
  fs::path part = target;
  part += ".part";
  importer::ZipWriteOptions zip_options;
  // The lambda captures options and plan by reference. This holds because the writer that owns
  // zip_options lives only inside this call.
  if (options.progress) zip_options.progress = [&](std::uint64_t done) { options.progress(done, plan.total); };
  zip_options.cancelled = options.cancelled;
  zip_options.zip64_from = options.zip64_from;

  // This lambda is called at once, so every early return while writing passes through the single
  // cleanup below.
  auto written = [&]() -> FsResult<void> {
    auto writer = importer::ZipWriter::create(part, std::move(zip_options));
    if (!writer) return std::unexpected(writer.error());
    // The manifest is always the first entry and is always deflated.
    if (auto r = (*writer)->add_text(kManifestName, manifest_text(manifest), importer::ZipMethod::Deflate); !r)
      return r;
    for (const auto& item : plan.items)
      if (auto r = (*writer)->add_file(item.name, item.path, item.size, entry_method(item.name)); !r) return r;
    return (*writer)->close();
  }();
  // On any failure the partial file is removed before answering; an error from the removal is
  // ignored.
  if (!written) {
    (void)fsutil::remove_path(part);
    // Any failure becomes the cancelled error when the writer reports Cancelled or when the cancel
    // flag is set by now.
    if (written.error().kind == fsutil::FsErrorKind::Cancelled || (options.cancelled && options.cancelled()))
      return std::unexpected(net::cancelled_error());
    return std::unexpected(written.error());
  }
  // If the rename fails, the complete ".part" file stays in place.
  if (auto ec = fsutil::rename_with_retry(part, target)) return std::unexpected(fsutil::to_fs_error(ec));
  std::error_code ec;
  // The answer is the size on disk after the rename, not plan.total, because it includes the zip
  // headers and the effect of compression.
  const std::uint64_t size = fs::file_size(target, ec);
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  return size;
}

}  // namespace zelv::backup

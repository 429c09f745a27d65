/*
 * Imports one source path into library mod folders. list_source decides whether the path is a
 * folder, a zip archive or a VPK set and produces an entry listing. The listing is size-checked,
 * sorted into units, maps files, guide and programs, planned into mods and built one mod at a
 * time. The zip handle from the listing, null for a VPK set, is passed to the guide read and to
 * every build. One CopyBudget and the cancel callback are shared by all plans, and a failed build
 * removes the folders of the mods already built.
 */
#include <re2/re2.h>

#include <cstring>

#include "core/importer/guide.hpp"
#include "core/importer/import_path.hpp"
#include "core/importer/import_plan.hpp"
#include "core/importer/source_listing.hpp"
#include "core/importer/text_paths.hpp"
#include "core/importer/zip.hpp"
#include "core/library/incoming.hpp"
#include "core/util/join.hpp"
#include "core/util/unicode.hpp"
#include "core/vpk/vpk.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"

namespace zelv::importer {
namespace fs = std::filesystem;
using fsutil::FsError;
using fsutil::FsResult;

namespace {

FsError not_a_mod_file() { return FsError::other(i18n::tr("Это не .zip и не .vpk — такой файл не подходит")); }

// Lists a file by its first bytes: a zip archive or a VPK set.
FsResult<EntryListing> list_file(const fs::path& path) {
  // status follows symlinks. Its error is ignored here so that opening the file reports the
  // problem instead.
  std::error_code ec;
  fs::file_status target = fs::status(path, ec);
  // Pipes and devices are no mod files (and opening a pipe would wait for a writer).
  if (!ec && fs::exists(target) && !fs::is_regular_file(target) && !fs::is_directory(target))
    return std::unexpected(not_a_mod_file());
  // The buffer is zero-filled, so a file shorter than four bytes fails the length checks below
  // instead of reading garbage.
  unsigned char head[4] = {};
  std::size_t got = 0;
  {
    platform::ReadFile f;
    if (auto e = f.open(path)) return std::unexpected(fsutil::to_fs_error(e));
    auto n = f.read(head, sizeof head);
    if (!n) return std::unexpected(fsutil::to_fs_error(n.error()));
    got = *n;
  }
  // Only two bytes are needed here, so a two- or three-byte file starting with "PK" goes to
  // open_zip, which reports its own error.
  if (got >= 2 && head[0] == 'P' && head[1] == 'K') return open_zip(path);
  // The four bytes are read as little-endian, so bytes 01 02 03 04 give 0x04030201.
  const std::uint32_t signature = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                                  static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
  if (got == 4 && signature == vpk::kSignature) {
    auto entries = list_vpk_set(path);
    if (!entries) return std::unexpected(std::move(entries.error()));
    return EntryListing{std::move(*entries), nullptr};
  }
  return std::unexpected(not_a_mod_file());
}

FsResult<EntryListing> list_source(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a symlink is never walked as a folder and is
  // handed to list_file.
  fs::file_status own = fs::symlink_status(path, ec);
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  if (!fs::exists(own))
    return std::unexpected(fsutil::to_fs_error(std::make_error_code(std::errc::no_such_file_or_directory)));
  if (!fs::is_directory(own)) return list_file(path);
  EntryListing listing;
  if (auto r = list_folder(path, "", 0, listing.entries); !r) return std::unexpected(std::move(r.error()));
  return listing;
}

}  // namespace

bool listed_too_large(std::span<const ArchiveEntry> entries) {
  std::uint64_t total = 0;
  for (const auto& e : entries) {
    // Comparing against the room left avoids overflowing the uint64 sum. total never passes the
    // limit, because the function returns as soon as it would.
    if (e.size > kImportSizeLimit - total) return true;
    total += e.size;
  }
  return false;
}

FsError too_large_error() { return FsError::other(i18n::tr("Архив слишком большой (больше 8 ГБ)")); }

FsError cancelled_error() { return {i18n::tr("Отменено"), fsutil::FsErrorKind::Cancelled}; }

std::string name_from_path(const fs::path& path) {
  // The regexes are compiled once. "Cool_Tree__dir.vpk" loses ".vpk", then "_dir", becomes "Cool
  // Tree " and is trimmed to "Cool Tree".
  static const RE2 extension("(?i)\\.(zip|vpk)$");
  static const RE2 dir_suffix("(?i)_dir$");
  static const RE2 underscores("_+");
  std::string name = last_component(path);
  // An empty last component, for example from a path ending in a separator, falls back to the
  // whole path string.
  if (name.empty()) name = fsutil::path_string(path);
  RE2::Replace(&name, extension, "");
  RE2::Replace(&name, dir_suffix, "");
  RE2::GlobalReplace(&name, underscores, " ");
  return std::string(util::trim_space(name));
}

FsResult<ImportOutcome> import_path(const fs::path& path, const fs::path& library_folder, ImportOptions options) {
  auto listing = list_source(path);
  if (!listing) return std::unexpected(std::move(listing.error()));
  const std::vector<ArchiveEntry>& entries = listing->entries;
  ZipArchive* archive = listing->archive.get();

  // Tested on the listing before anything is written; the copies are held to the same limit.
  if (listed_too_large(entries)) return std::unexpected(too_large_error());

  // The callback is moved into a local because each plan stores its address, so it must outlive
  // the build loop.
  const std::function<bool()> cancelled = std::move(options.cancelled);
  // An empty function means the import is never cancelled.
  auto stop = [&] { return cancelled && cancelled(); };
  if (stop()) return std::unexpected(cancelled_error());

  SourceFiles files = sort_source_files(entries, options.maps_only);
  if (files.units.empty() && files.maps_files.empty())
    return std::unexpected(FsError::other(i18n::tr("Внутри нет VPK-модов")));

  ImportOutcome outcome;
  if (!files.executables.empty())
    outcome.warnings.push_back(
        i18n::tr("Пропущены программы из архива ({0}) — они не нужны", {util::join(files.executables, ", ")}));

  PlanBase base;
  if (options.source) {
    base.source = std::move(*options.source);
  } else {
    base.source = new_source("file");
    base.source.name = last_component(path);
  }
  base.library_folder = library_folder;
  base.import_name = options.name ? *options.name : name_from_path(path);

  std::vector<GuideEntry> guide;
  // A failed guide read fails the import before any mod folder is created.
  if (files.guide && !options.skip_guide) {
    auto text = read_zip_entry(archive, *files.guide, kGuideMaxBytes);
    if (!text) return std::unexpected(std::move(text.error()));
    guide = parse_guide(*text);
  }

  std::vector<ModPlan> plans = plan_mods(std::move(files), guide, options, base);
  // All plans share one budget, so the size limit applies to the whole import's copies and not to
  // each mod separately.
  CopyBudget budget;
  for (ModPlan& plan : plans) {
    plan.budget = &budget;
    plan.cancelled = &cancelled;
    auto mod = build_mod(archive, plan);
    if (!mod) {
      // The import fails as a whole: the mods built before this one have no record and would
      // stay in the library as orphan folders.
      for (const auto& built : outcome.mods) (void)library::remove_unrecorded(library_folder, built.id);
      return std::unexpected(std::move(mod.error()));
    }
    outcome.mods.push_back(std::move(*mod));
  }
  return outcome;
}

}  // namespace zelv::importer

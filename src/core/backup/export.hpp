#pragma once
// Writing a backup file: the manifest of a state, the plan of the mods' files and the archive
// written beside the target as "<target>.part" and renamed over it once whole.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backup/manifest.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/importer/zip_writer.hpp"
#include "core/library/records.hpp"

namespace zelv::backup {

// The manifest of `state`: the records of the order's mods in order, then those of mods the order
// misses (their files are the user's too), the order as it is, the profiles, the portable settings,
// the console and randomizer records.
Manifest manifest_of(const library::State& state, std::string version, std::int64_t created_at);

// One planned archive entry.
struct ExportItem {
  std::string name;            // "library/<id>/<path in the mod folder>"
  std::filesystem::path path;  // on disk
  std::uint64_t size = 0;
};

struct ExportPlan {
  std::vector<ExportItem> items;
  std::uint64_t total = 0;  // the sum of the items' sizes
};

// Every regular file under each mod's folder, in listing order (links are not followed out of the
// library). A folder that cannot be listed or a size that cannot be read fails the plan.
fsutil::FsResult<ExportPlan> plan_export(const std::filesystem::path& library_dir, const Manifest& manifest);

// Packages are stored as they are (they barely compress); everything else is deflated.
importer::ZipMethod entry_method(std::string_view name);

struct ExportOptions {
  // (bytes written so far, the plan's total), at most once per 4 MiB written.
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
  std::function<bool()> cancelled;
  std::uint64_t zip64_from = importer::kZip64EntrySize;
};

// Writes the backup to "<target>.part" and renames it to `target`; answers the finished file's
// size. On failure the ".part" file is deleted (it stays only when the final rename fails); a
// cancelled export fails with "Загрузка отменена", kind Cancelled.
fsutil::FsResult<std::uint64_t> write_backup(const std::filesystem::path& target, const Manifest& manifest,
                                             const ExportPlan& plan, const ExportOptions& options = {});

}  // namespace zelv::backup

#pragma once
// Merging the mods that do not fit the pak slots into one package in the data folder's `merged`
// folder, reused as long as the merged unit files are unchanged.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/deploy/deploy_item.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/merge/tree.hpp"

namespace zelv::merge {

struct MergeResult {
  std::filesystem::path dir;                 // merged_<key>_dir.vpk
  std::vector<std::filesystem::path> parts;  // merged_<key>_000.vpk ..., in archive order

  bool operator==(const MergeResult&) const = default;
};
using MergedPackage = MergeResult;

// Called with files written so far and all files of the package.
using MergeProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
inline constexpr std::uint64_t kProgressEvery = 200;

// The directory files of the item's units, in unit order: `<library_dir>/<id>/<dir>` (an absolute
// `dir` stands as it is).
std::vector<std::filesystem::path> unit_paths(const deploy::DeployItem& item, const std::filesystem::path& library_dir);

// 16 lower-case hex digits of the SHA-1 of "<path>|<size>|<mtime ms, rounded>\n" for every unit
// file of every item in order. Reads metadata only; a missing unit file fails.
[[nodiscard]] fsutil::FsResult<std::string> merge_key(std::span<const deploy::DeployItem> items,
                                                      const std::filesystem::path& library_dir);

// Builds (or reuses) the merged package of `items` (strongest first: the first item holding a path
// supplies it) in `out_dir`. Every source is opened and every entry checked against its files
// before anything in `out_dir` is deleted, so a broken mod fails with a message naming it while the
// previous package stays in place. File data is copied by the kernel straight from the source
// archives; memory grows with the number of files only. The package is derived data and is not
// flushed to the disk: the manifest is written last, and reuse also checks every file's length
// against the directory, so a build cut short (by a crash or a power cut) is built again.
// `archive_limit` exists for tests.
[[nodiscard]] fsutil::FsResult<MergeResult> merge_mods(std::span<const deploy::DeployItem> items,
                                                       const std::filesystem::path& library_dir,
                                                       const std::filesystem::path& out_dir,
                                                       const MergeProgress& progress = {},
                                                       std::uint64_t archive_limit = kArchiveLimit);

}  // namespace zelv::merge

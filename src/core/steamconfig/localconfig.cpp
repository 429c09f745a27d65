/*
 * Lists each user folder under the Steam folder's "userdata" that has a readable
 * config/localconfig.vdf, and parses each file to note whether it holds the game's settings block.
 * It then orders the files by last-write time and keeps the newest one plus every other file that
 * holds that block.
 */
#include "core/steamconfig/localconfig.hpp"

#include <algorithm>
#include <system_error>

#include "core/fsutil/fsutil.hpp"
#include "core/steamconfig/vdf_spans.hpp"

namespace zelv::steamconfig {
namespace fs = std::filesystem;

std::vector<LocalConfigFile> find_localconfigs(const fs::path& steam_dir) {
  struct Found {
    LocalConfigFile file;
    bool has_game = false;
  };
  std::vector<Found> found;
  std::error_code ec;
  fs::directory_iterator it(steam_dir / "userdata", ec), end;
  if (ec) return {};
  for (; it != end; it.increment(ec)) {
    // An iteration error ends the scan but keeps the files already found.
    if (ec) break;
    const fs::path path = it->path() / "config" / "localconfig.vdf";
    auto bytes = fsutil::read_file(path);
    if (!bytes) continue;
    Found f;
    f.file.user = fsutil::file_name_string(it->path());
    f.file.path = path;
    f.file.mtimeMs = fsutil::mtime_ms(path);
    f.has_game = follow(parse_vdf_spans(*bytes), app_key_path()) != nullptr;
    found.push_back(std::move(f));
  }
  // Stable, so files with equal times keep the listing order; index 0 is kept even without the
  // block, so one readable file always yields a non-empty list.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.file.mtimeMs > b.file.mtimeMs; });
  std::vector<LocalConfigFile> out;
  for (std::size_t i = 0; i < found.size(); ++i)
    if (i == 0 || found[i].has_game) out.push_back(std::move(found[i].file));
  return out;
}

}  // namespace zelv::steamconfig

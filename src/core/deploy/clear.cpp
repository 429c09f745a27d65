/*
 * Empties a mount folder of the program's pak files, then of the maps folder of a recorded maps
 * mod, then of the staging folder, returning the first failure.
 */
#include "core/deploy/clear.hpp"

#include <system_error>

#include "core/deploy/slots.hpp"

namespace zelv::deploy {

namespace fs = std::filesystem;

fsutil::FsResult<void> clear_folder(const fs::path& folder, const library::Deployed* deployed) {
  std::error_code ec;
  (void)fs::status(folder, ec);
  // Any status error, a missing folder included, counts as nothing to clear and is success.
  if (ec) return {};

  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    if (!parse_pak_name(p.filename().native())) continue;
    // A folder under a pak name is not one the program wrote: leave it.
    std::error_code type_ec;
    // Only a real folder is skipped; a link with a pak name is removed even when it points to a
    // folder.
    if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) continue;
    if (auto ok = fsutil::remove_path(p); !ok) return ok;
  }
  // An error during the walk ends it, and is reported after the files already removed.
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));

  if (deployed && deployed->mapsModId) {
    if (auto ok = fsutil::remove_path(folder / kMapsFolder); !ok) return ok;
  }
  // The staging folder is removed in every case, and its result is the function's result.
  return fsutil::remove_path(folder / kStagingFolder);
}

}  // namespace zelv::deploy

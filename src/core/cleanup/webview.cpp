#include "core/cleanup/webview.hpp"

#include <system_error>

#include "core/fsutil/fsutil.hpp"

namespace zelv::cleanup {
namespace fs = std::filesystem;

std::uint64_t webview_cache_size(const fs::path& base) { return base.empty() ? 0 : fsutil::dir_size(base); }

bool write_clear_cache_marker(const fs::path& data_dir) {
  return fsutil::write_atomic(data_dir / kClearCacheMarker, "1").has_value();
}

bool clear_cache_at_start(const fs::path& data_dir, const fs::path& base) {
  const fs::path marker = data_dir / kClearCacheMarker;
  std::error_code ec;
  const auto type = fs::symlink_status(marker, ec).type();
  if (ec || type == fs::file_type::not_found) return false;
  // A folder of that name is not the program's to delete; it still asks for the clearing.
  if (type != fs::file_type::directory) (void)fsutil::remove_path(marker);
  if (!base.empty()) (void)fsutil::remove_path(base);
  return true;
}

}  // namespace zelv::cleanup

#pragma once
// The web view's caches on disk. The window shell gives WebKitGTK one folder for its caches (the
// web view folder, platform::webview_cache_dir); the disk tool measures it, and a cache cleanup
// leaves a marker so that the next start deletes that folder before any web view holds it.
#include <cstdint>
#include <filesystem>

namespace zelv::cleanup {

inline constexpr const char* kClearCacheMarker = ".clear-cache";

// Everything the web view keeps in its cache folder `base` (all of it is cache); 0 for an empty path.
std::uint64_t webview_cache_size(const std::filesystem::path& base);

// Writes the marker "<data>/.clear-cache" (content "1", created or replaced).
bool write_clear_cache_marker(const std::filesystem::path& data_dir);
// The start-up step, before any web view exists: when the marker is in `data_dir`, removes it (a
// folder of that name stays) and, when `base` is known, the web view's cache folder. Failures are
// ignored. True when the marker was there.
bool clear_cache_at_start(const std::filesystem::path& data_dir, const std::filesystem::path& base);

}  // namespace zelv::cleanup

#pragma once
// Folders the program reads and writes outside the game: where its data lives, the cache, and the
// user's own folders. Each returns an empty path when it cannot be determined.
#include <filesystem>

namespace zelv::platform {

// The user's home folder.
std::filesystem::path home_dir();
// The default data folder ("Zelvora" inside the per-user application-data folder). The
// `ZELV_DATA_DIR` override is applied by the caller that resolves the data folder at start-up.
std::filesystem::path default_data_dir();
// The per-user cache folder (the updater's folder and the web view's caches live under it).
std::filesystem::path cache_dir();
// The folder the window shell gives the web view for its caches: "Zelvora/webview" in cache_dir().
std::filesystem::path webview_cache_dir();
std::filesystem::path downloads_dir();
std::filesystem::path desktop_dir();
std::filesystem::path documents_dir();

// An environment variable's value; empty when unset.
std::string env(const char* name);

}  // namespace zelv::platform

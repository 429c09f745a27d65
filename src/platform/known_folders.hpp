#pragma once
// Folders the program reads and writes outside the game: where its data lives, the cache, and the
// user's own folders. Each returns an empty path when it cannot be determined.
// The folders follow the environment the reader gives (the process's own unless a caller, such as a
// test or the start-up's configuration, passes another), so every part of the program finds the same.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zelv::platform {

// An environment variable's value; nullopt when unset.
using EnvReader = std::function<std::optional<std::string>(const char*)>;
EnvReader process_env();

// The user's home folder: HOME when set, else the account's entry.
std::filesystem::path home_dir(const EnvReader& env = process_env());
// The default data folder ("Zelvora" inside the per-user application-data folder). The
// `ZELV_DATA_DIR` override is applied by the caller that resolves the data folder at start-up.
std::filesystem::path default_data_dir(const EnvReader& env = process_env());
// The per-user cache folder (the updater's folder and the web view's caches live under it).
std::filesystem::path cache_dir(const EnvReader& env = process_env());
// The per-user configuration folder (the session's autostart entries live under it).
std::filesystem::path config_dir(const EnvReader& env = process_env());
// The folder the window shell gives the web view for its caches: "Zelvora/webview" in cache_dir().
std::filesystem::path webview_cache_dir(const EnvReader& env = process_env());
// Where the updater keeps a downloaded installer until it is started: "zelvora-updater/pending" in
// cache_dir(); empty when the cache folder is unknown. Here rather than in the updater so the disk
// tool can measure and clear it without depending on the updater.
std::filesystem::path updater_pending_dir();
std::filesystem::path downloads_dir();
std::filesystem::path desktop_dir();
std::filesystem::path documents_dir();

// An environment variable's value; empty when unset.
std::string env(const char* name);
// Whether the variable is set at all (an empty value counts as set).
bool env_set(const char* name);

}  // namespace zelv::platform

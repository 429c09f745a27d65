/*
 * Finds the program's folders on Linux: base folders follow the XDG base directory variables,
 * taking only absolute values and otherwise falling back under the home folder, and the user's own
 * folders come from the XDG user-dirs file. Every fallback rests on home_dir, so an unknown home
 * gives empty paths. Only the base-folder functions take an EnvReader; user_dir,
 * updater_pending_dir and the env helpers always read the process's own environment.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace zelv::platform {
namespace fs = std::filesystem;

// Empty both when unset and when set to an empty value; env_set tells these apart.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

EnvReader process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

fs::path home_dir(const EnvReader& env) {
  // An empty HOME counts as unset and falls through to the account entry of the real user id.
  if (auto h = env("HOME"); h && !h->empty()) return fs::path(*h);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
  return {};
}

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the fallback under home.
fs::path xdg_base(const EnvReader& env, const char* var, const char* fallback) {
  // Relative values are ignored, as the XDG base directory rules require.
  if (auto v = env(var); v && !v->empty() && v->front() == '/') return fs::path(*v);
  fs::path home = home_dir(env);
  return home.empty() ? fs::path() : home / fallback;
}

// One entry of ~/.config/user-dirs.dirs, such as XDG_DOWNLOAD_DIR="$HOME/Downloads".
fs::path user_dir(const char* key, const char* fallback) {
  fs::path home = home_dir();
  // A variable of the same name in the environment wins over the file.
  if (std::string v = env(key); !v.empty() && v.front() == '/') return fs::path(v);
  std::ifstream in(xdg_base(process_env(), "XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
  std::string line;
  const std::string prefix = std::string(key) + "=";
  while (std::getline(in, line)) {
    // Only the first line starting with "KEY=" decides; any outcome of it leaves the loop.
    if (line.rfind(prefix, 0) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) break;
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      // "$HOME/" alone means the folder is disabled: fall back to the usual name.
      if (rest.empty()) break;
      return home / rest;
    }
    // Any other value (relative, or naming another variable) leads to the usual name under home.
    if (!value.empty() && value.front() == '/') return fs::path(value);
    break;
  }
  return home.empty() ? fs::path() : home / fallback;
}

}  // namespace

fs::path default_data_dir(const EnvReader& env) {
  fs::path base = xdg_base(env, "XDG_DATA_HOME", ".local/share");
  return base.empty() ? fs::path() : base / "Zelvora";
}

fs::path cache_dir(const EnvReader& env) { return xdg_base(env, "XDG_CACHE_HOME", ".cache"); }
fs::path config_dir(const EnvReader& env) { return xdg_base(env, "XDG_CONFIG_HOME", ".config"); }

fs::path webview_cache_dir(const EnvReader& env) {
  fs::path base = cache_dir(env);
  return base.empty() ? fs::path() : base / "Zelvora" / "webview";
}

fs::path updater_pending_dir() {
  std::filesystem::path base = cache_dir();
  // Follows the process environment only.
  return base.empty() ? base : base / "zelvora-updater" / "pending";
}
fs::path downloads_dir() { return user_dir("XDG_DOWNLOAD_DIR", "Downloads"); }
fs::path desktop_dir() { return user_dir("XDG_DESKTOP_DIR", "Desktop"); }
fs::path documents_dir() { return user_dir("XDG_DOCUMENTS_DIR", "Documents"); }

}  // namespace zelv::platform

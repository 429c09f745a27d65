/*
 * Reads the program's override variables through platform::env and turns the marker variables into
 * paths. A variable counts as set only when its value is non-empty, valid UTF-8.
 */
#include "core/dota/environment.hpp"

#include "core/util/utf8.hpp"
#include "platform/known_folders.hpp"

namespace zelv::dota {

std::optional<std::string> env_text(const char* name) {
  std::string v = platform::env(name);
  // An empty value counts as unset, and so does a value that is not valid UTF-8, so neither is
  // passed on as a path.
  if (v.empty() || !util::is_valid_utf8(v)) return std::nullopt;
  return v;
}

bool steam_dir_overridden() { return env_text(kSteamDirVar).has_value(); }

std::optional<std::filesystem::path> fake_steam_marker() {
  auto v = env_text(kFakeSteamRunningVar);
  if (!v) return std::nullopt;
  return std::filesystem::path(*v);
}

std::optional<std::filesystem::path> fake_game_marker() {
  auto v = env_text(kFakeRunningVar);
  if (!v) return std::nullopt;
  return std::filesystem::path(*v);
}

std::optional<std::string> game_dir_override() { return env_text(kGameDirVar); }

}  // namespace zelv::dota

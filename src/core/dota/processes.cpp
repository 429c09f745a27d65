/*
 * Tells whether the game or Steam runs. It reads the process list, or in test runs the marker
 * files named by the environment variables.
 */
#include "core/dota/processes.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/dota/environment.hpp"
#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"
#include "platform/process.hpp"

namespace zelv::dota {
namespace {

bool path_exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

}  // namespace

bool any_process_running(std::initializer_list<std::string_view> exe_names) {
  std::vector<std::string> wanted;
  // The wanted names are lower-cased once, and each process name is compared whole, so
  // "steamwebhelper" never counts as "steam".
  for (auto n : exe_names) wanted.push_back(util::to_lower(n));
  for (const std::string& name : platform::running_process_names()) {
    const std::string lower = util::to_lower(util::utf8_lossy(name));
    for (const auto& w : wanted)
      if (lower == w) return true;
  }
  return false;
}

bool process_running(std::string_view exe_name) { return any_process_running({exe_name}); }

bool is_dota_running() {
  // With the marker variable set, the process list is not read: the game runs exactly while the
  // file exists.
  if (auto marker = fake_game_marker()) return path_exists(*marker);
  return any_process_running({"dota2", "dota2.exe"});
}

bool is_steam_running() {
  if (steam_test_mode()) {
    auto marker = fake_steam_marker();
    // Test mode without a marker variable always reports Steam as closed.
    return marker && path_exists(*marker);
  }
  return any_process_running({"steam", "steam.exe"});
}

}  // namespace zelv::dota

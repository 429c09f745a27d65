/*
 * Finds the game folder from the override, the setting and a drive scan claimed once per process.
 * It records the result in the status. When the override is unset, it also stores a changed folder
 * as the setting.
 */
#include "controller/game_dir.hpp"

#include <utility>

#include "controller/controller_state.hpp"
#include "core/dota/game_dir.hpp"
#include "core/library/load.hpp"

namespace zelv::controller {

std::optional<std::filesystem::path> resolve_game_dir(ControllerState& ctl) {
  dota::GameDirSearch search;
  search.override_dir = ctl.game_dir_override;
  {
    auto st = ctl.lock_state();
    search.setting = st->library.state.settings.gameDir;
  }
  // The drive scan may take a while: it runs once per process, whoever claims it first.
  search.claim_drive_scan = [&ctl] {
    auto st = ctl.lock_state();
    // The exchange answers true only to the first claimant; every later call gets false.
    return !std::exchange(st->upkeep.drive_scan_done, true);
  };
  const dota::GameDirResult found = dota::locate_game_dir(search);

  auto st = ctl.lock_state();
  auto& status = st->status;
  // A failed search clears the status but leaves the saved setting as it was.
  if (!found.game_dir) {
    status.found = false;
    status.gameDir.reset();
    return std::nullopt;
  }
  auto& setting = st->library.state.settings.gameDir;
  // While an override is set, the setting is never overwritten.
  if (!ctl.game_dir_override && setting != found.game_dir) {
    setting = found.game_dir;
    library::save_state(st->library);
  }
  status.found = true;
  status.gameDir = found.game_dir;
  return std::filesystem::path(*found.game_dir);
}

}  // namespace zelv::controller

/*
 * Finds, sets and maps the game folder. resolve_game_dir copies the override and the setting, then
 * runs the search without the state lock; only the claim on the drive scan takes that lock. It
 * then records the result in the status and, unless an override is in force, in the setting.
 * set_game_dir and auto_find_game_dir store a chosen or searched folder under the action lock,
 * then adopt mods, refresh `patched` and schedule a sync. dota_folder_path turns a kind into a
 * folder under the stored game folder.
 */
#include "controller/game/game_dir.hpp"

#include <utility>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/library/import.hpp"
#include "controller/game/mounts.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/dota/game_search.hpp"
#include "core/dota/steam.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/load.hpp"
#include "features/language_launch.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;

std::optional<std::filesystem::path> resolve_game_dir(ControllerState& ctl) {
  return resolve_game_dir(ctl, fsutil::now_ms());
}

std::optional<std::filesystem::path> resolve_game_dir(ControllerState& ctl, std::int64_t now_ms) {
  dota::GameDirSearch search;
  search.override_dir = ctl.game_dir_override;
  {
    auto st = ctl.lock_state();
    search.setting = st->library.state.settings.gameDir;
  }
  // The drive scan may take a while: whoever claims it first runs it, and nobody again for a while.
  search.claim_drive_scan = [&ctl, now_ms] {
    auto st = ctl.lock_state();
    auto& last = st->upkeep.drive_scanned_at_ms;
    // For example, a claim at 1,000,000 refuses others until 1,300,000. The first claim, with no
    // time recorded, succeeds. The time is set before the scan runs, so overlapping searches do
    // not both scan.
    if (last && now_ms - *last < kDriveScanIntervalMs) return false;
    last = now_ms;
    return true;
  };
  const dota::GameDirResult found = dota::locate_game_dir(search);

  auto st = ctl.lock_state();
  auto& status = st->status;
  // With no game found, the status is cleared but the stored setting is kept.
  if (!found.game_dir) {
    status.found = false;
    status.gameDir.reset();
    return std::nullopt;
  }
  auto& setting = st->library.state.settings.gameDir;
  // With an override the setting is left alone, so an override is never saved as the user's
  // folder. The state is saved only when the setting changes.
  if (!ctl.game_dir_override && setting != found.game_dir) {
    setting = found.game_dir;
    library::save_state(st->library);
  }
  status.found = true;
  status.gameDir = found.game_dir;
  return std::filesystem::path(*found.game_dir);
}

json::Value set_game_dir(ControllerState& ctl, std::string_view folder) {
  const auto game = dota::resolve_game_dir(folder);
  if (!game) {
    emit_toast(ctl.host(), i18n::tr("В этой папке нет Dota 2 (не найден game/dota/gameinfo.gi)"), "error");
    return json::Value{{"ok", false}};
  }
  const std::string text = fsutil::path_string(*game);
  {
    // The action lock keeps other applies out while the setting changes and mods are adopted and
    // patched. The sync is scheduled only after the lock is released.
    auto action = ctl.lock_action();
    {
      auto st = ctl.lock_state();
      st->library.state.settings.gameDir = text;
      library::save_state(st->library);
      st->status.gameDir = text;
      st->status.found = true;
    }
    adopt_game_mods_once(ctl);
    refresh_patched(ctl);
  }
  schedule_sync(ctl, 0, /*notify=*/false, /*pass_through=*/true);
  request_view(ctl);
  return json::Value{{"ok", true}};
}

json::Value auto_find_game_dir(ControllerState& ctl) {
  auto found = dota::find_game_in_steam_libraries();
  if (!found) found = dota::scan_drives_for_game();
  if (!found) {
    emit_toast(ctl.host(), i18n::tr("Dota 2 не нашлась ни на одном диске — укажи папку вручную"), "error");
    return json::Value{{"ok", false}};
  }
  const std::string text = fsutil::path_string(*found);
  // Passing through set_game_dir means the found folder is checked for gameinfo.gi and stored the
  // same way. Its error toast covers a failure.
  json::Value answer = set_game_dir(ctl, text);
  if (answer.value("ok", false)) emit_toast(ctl.host(), i18n::tr("Dota 2 найдена: {0}", {text}), "success");
  return answer;
}

std::optional<fs::path> dota_folder_path(ControllerState& ctl, std::string_view kind) {
  auto st = ctl.lock_state();
  if (!st->status.gameDir) return std::nullopt;
  fs::path game(*st->status.gameDir);
  if (kind == "cfg") return game / "dota" / "cfg";
  if (kind == "game") {
    // A folder given with a closing separator has the "game" folder itself as its parent.
    if (!game.has_filename()) game = game.parent_path();
    return game.parent_path();
  }
  if (kind == "mods") return mods_dir(*st);
  if (kind == "screenshots") {
    const auto* newest = features::newest_launch_entry(st->status.launchOptions);
    // Both the user and the Steam folder come from the last launch-option check; before that check
    // has run, none is answered.
    if (!newest || !st->upkeep.steam_dir) return std::nullopt;
    return *st->upkeep.steam_dir / "userdata" / newest->user / "760" / "remote" / "570" / "screenshots";
  }
  return std::nullopt;
}

}  // namespace zelv::controller

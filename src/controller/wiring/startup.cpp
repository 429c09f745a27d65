#include "controller/wiring/startup.hpp"

#include <thread>

#include "controller/runtime/autostart.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/game/game_dir.hpp"
#include "controller/library/import.hpp"
#include "controller/library/recover_mods.hpp"
#include "controller/game/launch_check.hpp"
#include "controller/game/mounts.hpp"
#include "controller/game/sync.hpp"
#include "core/backup/snapshots.hpp"
#include "core/dota/processes.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/load.hpp"
#include "i18n/i18n.hpp"
#include "platform/known_folders.hpp"

namespace zelv::controller {

StartupHooks program_startup_hooks() {
  StartupHooks hooks;
  hooks.game_running = [] { return dota::is_dota_running(); };
  hooks.now = [] { return std::chrono::system_clock::now(); };
  // In the background: a slow mirror must not hold up the start.
  hooks.start_catalog_refresh = [](const std::shared_ptr<ControllerState>& ctl) {
    background().spawn("catalog", [ctl] { catalog_refresh_job(ctl); });
  };
  return hooks;
}

std::string state_notice_text(const library::StateRecovery& recovery) {
  const std::string damaged = fsutil::path_string(recovery.damaged);
  std::string text =
      i18n::tr("Файл {0} повреждён и не читается. Он сохранён как {1}.", {damaged, fsutil::path_string(recovery.kept)});
  text += ' ';
  text += recovery.day ? i18n::tr("Библиотека восстановлена из резервной копии за {0}.", {*recovery.day})
                       : i18n::tr("Целой резервной копии нет — библиотека начата с нуля.");
  if (auto recovered = recovered_mods_notice(recovery)) text += ' ' + *recovered;
  return text;
}

std::optional<std::string> take_state_notice(ControllerState& ctl) {
  std::optional<library::StateRecovery> recovery = ctl.lock_state()->library.recovery;
  if (!recovery || ctl.state_notice_taken.exchange(true)) return std::nullopt;
  return state_notice_text(*recovery);
}

void startup_worker(const std::shared_ptr<ControllerState>& shared, const StartupHooks& hooks) {
  ControllerState& ctl = *shared;
  resolve_game_dir(ctl);
  {
    const bool running = hooks.game_running();
    ctl.lock_state()->status.running = running;
  }
  {
    auto action = ctl.lock_action();
    adopt_game_mods_once(ctl);
  }
  refresh_patched(ctl);
  {
    // A state that fell back to the defaults is no day of the library: neither this start nor a later
    // one of the day copies it, or it would push the good copies out. Otherwise the day's copy waits
    // for the first sync to end, so that it holds what that sync placed in the game.
    const bool emptied = [&] {
      auto st = ctl.lock_state();
      return st->library.recovery && !st->library.recovery->day;
    }();
    if (emptied)
      (void)backup::skip_daily_copy(ctl.data_dir, hooks.now());
    else
      after_next_sync(ctl, [data_dir = ctl.data_dir, now = hooks.now] { backup::make_daily_copy(data_dir, now()); });
  }
  // The first apply of a run re-mounts gameinfo.gi only when the user lets the program repair it.
  schedule_sync(ctl, 0, /*notify=*/false, /*pass_through=*/false);

  if (hooks.start_loops) hooks.start_loops();
  if (hooks.start_catalog_refresh) hooks.start_catalog_refresh(shared);

  recheck_launch(ctl);
  refresh_mount_status(ctl);

  {
    auto st = ctl.lock_state();
    auto& lib = st->library;
    if (!lib.state.seenVersion) {
      // A first start has nothing new to tell; an older state has seen what came before the changelog.
      lib.state.seenVersion = lib.fresh ? ctl.version : std::string(kSeenVersionBeforeChangelog);
      library::save_state(lib);
    }
  }

  schedule_health_check(ctl, kFirstHealthCheckMs);
  request_view(ctl);

  {
    // The entry follows the setting and the executable's current place at every start.
    std::lock_guard serial(ctl.settings_change_mutex);
    const bool autostart = ctl.lock_state()->library.state.settings.autostart;
    set_autostart(ctl, autostart);
  }

  if (!platform::env_set("ZELV_E2E") && !platform::env_set("ZELV_SCREENSHOT") && hooks.start_update_loop)
    hooks.start_update_loop();
}

}  // namespace zelv::controller

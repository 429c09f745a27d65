/*
 * Restores the mods' connection on demand, once the game has been found, by the path its mount
 * kind needs. The language path rechecks the launch option. Then, under the action lock, it
 * force-rebuilds the English-text fix and runs a sync. It then tells the user from the refreshed
 * launch check. The gameinfo path puts the mount back under the lock and schedules a sync instead
 * of running one. Both report a file error through report_failure.
 */
#include "controller/game/repair.hpp"

#include <optional>
#include <string>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/user_texts.hpp"
#include "controller/game/launch_check.hpp"
#include "controller/game/mounts.hpp"
#include "controller/game/sync.hpp"
#include "controller/runtime/tasks.hpp"
#include "features/gameinfo_mount.hpp"
#include "features/language_texts.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace {

void report_failure(ControllerState& ctl, const fsutil::FsError& error) {
  emit_toast(ctl.host(), error_text(error), "error");
  request_view(ctl);
}

void repair_language_mount(ControllerState& ctl) {
  recheck_launch(ctl);
  {
    auto action = ctl.lock_action();
    auto fix = features::build_english_fix(ctl, /*force=*/true);
    if (!fix) {
      // Released before the failure report, so the toast and view request run outside the lock.
      action.unlock();
      report_failure(ctl, fix.error());
      return;
    }
    // Called with the action lock held, as run_sync requires. Its result is not used: the sync
    // reports its own failures.
    run_sync(ctl, /*notify=*/false, /*pass_through=*/true);
  }
  refresh_mount_status(ctl);
  std::optional<language::LaunchState> launch;
  {
    auto st = ctl.lock_state();
    launch = st->status.launch;
  }
  if (launch && launch->ok) {
    emit_toast(ctl.host(), i18n::tr("Всё готово: моды подключаются через язык игры"), "success");
  } else {
    // With no stored check the toast carries an empty option.
    const std::string required = launch ? launch->required : std::string();
    emit_toast(ctl.host(), i18n::tr("Осталось поставить в Steam параметр запуска «{0}»", {required}), "info");
  }
  request_view(ctl);
}

void repair_gameinfo_mount(ControllerState& ctl) {
  fsutil::FsResult<bool> mounted;
  {
    auto action = ctl.lock_action();
    mounted = features::mount_gameinfo(ctl);
    // Refreshed only on success, while the game's files are still under the lock.
    if (mounted) refresh_patched(ctl);
  }
  if (!mounted) {
    report_failure(ctl, mounted.error());
    return;
  }
  // A delay of 0 queues the sync rather than running it here, after the lock is released.
  schedule_sync(ctl, 0, /*notify=*/false, /*pass_through=*/true);
  emit_toast(ctl.host(), i18n::tr("Подключение модов проверено"), "success");
  request_view(ctl);
}

}  // namespace

void repair_now(ControllerState& ctl) {
  bool found = false;
  bool gameinfo_mount = false;
  {
    auto st = ctl.lock_state();
    found = st->status.found;
    gameinfo_mount = st->library.state.settings.mount == "gameinfo";
  }
  if (!found) {
    emit_toast(ctl.host(), i18n::tr("Dota 2 не найдена"), "error");
    return;
  }
  if (gameinfo_mount)
    repair_gameinfo_mount(ctl);
  else
    repair_language_mount(ctl);
}

}  // namespace zelv::controller

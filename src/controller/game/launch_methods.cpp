/*
 * Changes or rechecks Steam's launch option. set_launch_option gathers the game language, the
 * Steam folder and the backup folder into a request. It fills the hooks with the controller's
 * locking, task, toast and state-saving callbacks, then lets change_launch_option run the change.
 * recheck_launch_answer reruns the check, refreshes the mount status and view, and answers the new
 * launch state.
 */
#include "controller/game/launch_methods.hpp"

#include <optional>
#include <string>
#include <utility>

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/game/launch_check.hpp"
#include "controller/game/mounts.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/dota/steam.hpp"
#include "core/language/launch_state.hpp"
#include "core/library/load.hpp"

namespace zelv::controller {

json::Value set_launch_option(ControllerState& ctl, bool remove, bool quiet, features::LaunchChangeHooks machine) {
  features::LaunchChangeRequest request;
  request.remove = remove;
  request.quiet = quiet;
  {
    auto st = ctl.lock_state();
    request.game_lang = st->library.state.settings.gameLang;
  }
  request.steam_dir = dota::find_steam_dir();
  request.copy_dir = ctl.data_dir / "steam-backup";

  // Starts from the caller's hooks; each one assigned below replaces the caller's.
  features::LaunchChangeHooks hooks = std::move(machine);
  std::optional<std::string> task_id;
  hooks.try_begin = [&ctl] {
    auto st = ctl.lock_state();
    // std::exchange sets the running flag and returns its old value, so only the first of two
    // overlapping changes may begin. The end hook clears the flag.
    return !std::exchange(st->upkeep.launch_change_running, true);
  };
  hooks.end = [&ctl] {
    auto st = ctl.lock_state();
    st->upkeep.launch_change_running = false;
  };
  hooks.start_task = [&](std::string_view title) { task_id = start_task(ctl, title).id; };
  // task_id stays empty until start_task has run, so detail or finish calls made before that do
  // nothing.
  hooks.task_detail = [&](std::string_view detail) {
    if (task_id) update_task(ctl, *task_id, std::nullopt, std::string(detail));
  };
  hooks.finish_task = [&] {
    if (task_id) finish_task(ctl, *task_id);
  };
  hooks.toast = [&ctl](std::string_view text, std::string_view kind) { emit_toast(ctl.host(), text, kind); };
  hooks.store_set_by_us = [&ctl](bool set_by_us) {
    auto st = ctl.lock_state();
    st->library.state.launchSetByUs = set_by_us;
    library::save_state(st->library);
  };
  // After an edit the check is rerun, so the status and the page show the option as it now stands.
  hooks.after_edit = [&ctl] {
    recheck_launch(ctl);
    refresh_mount_status(ctl);
    request_view(ctl);
  };
  return features::change_launch_option(request, hooks).to_json();
}

json::Value recheck_launch_answer(ControllerState& ctl) {
  recheck_launch(ctl);
  refresh_mount_status(ctl);
  request_view(ctl);
  auto st = ctl.lock_state();
  return language::launch_state_to_json(st->status.launch);
}

void register_launch_methods(MethodTable& table) {
  table.add("setLaunchOption",
            [](const Call& c) { return set_launch_option(c.ctl, arg_bool(c.args, 0), /*quiet=*/false); });
  table.add("recheckLaunch", [](const Call& c) { return recheck_launch_answer(c.ctl); });
}

}  // namespace zelv::controller

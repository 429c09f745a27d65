#pragma once
// The launch option as the page and the launch action reach it: `setLaunchOption` and
// `recheckLaunch`.
#include "controller/runtime/dispatcher.hpp"
#include "core/json/json.hpp"
#include "features/language_launch.hpp"

namespace zelv::controller {

class ControllerState;

// Writes "-language <carrier of gameLang>" into every Steam user's settings, or removes every
// "-language" with `remove`; `quiet` drops the success toast (the launch action). Takes no action
// lock; a second call while one runs answers {"ok": false} at once. Blocks while Steam closes (up to
// 45 s). Afterwards the launch option is checked again, the mount status refreshed and a view
// requested. `machine` reaches Steam and the clock; the real ones unless a test passes its own.
json::Value set_launch_option(ControllerState& ctl, bool remove, bool quiet,
                              features::LaunchChangeHooks machine = features::LaunchChangeHooks());

// The check run again with the mount status refreshed and a view requested; answers the stored
// check as JSON.
json::Value recheck_launch_answer(ControllerState& ctl);

void register_launch_methods(MethodTable& table);

}  // namespace zelv::controller

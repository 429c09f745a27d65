#include "controller/wiring/deadline_wiring.hpp"

#include "controller/game/sync.hpp"
#include "features/health.hpp"
#include "controller/wiring/view.hpp"

namespace zelv::controller {

DeadlineActions program_deadline_actions() {
  DeadlineActions actions;
  // The scheduler's job thread holds the action lock around the call.
  actions.sync = [](ControllerState& ctl, bool notify, bool pass_through) { run_sync(ctl, notify, pass_through); };
  actions.health_check = [](ControllerState& ctl) { features::check_health(ctl, false, false); };
  actions.view_text = [](ControllerState& ctl) { return view_text(ctl); };
  return actions;
}

}  // namespace zelv::controller

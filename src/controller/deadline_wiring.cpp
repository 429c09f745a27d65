#include "controller/deadline_wiring.hpp"

#include "features/health.hpp"

namespace zelv::controller {

DeadlineActions program_deadline_actions() {
  DeadlineActions actions;
  actions.health_check = [](ControllerState& ctl) { features::check_health(ctl, false, false); };
  return actions;
}

}  // namespace zelv::controller

/*
 * Builds the deadline actions, filling only the view-text action, which forwards to view_text.
 */
#include "controller/deadline_wiring.hpp"

#include "controller/view.hpp"

namespace zelv::controller {

DeadlineActions program_deadline_actions() {
  DeadlineActions actions;
  actions.view_text = [](ControllerState& ctl) { return view_text(ctl); };
  return actions;
}

}  // namespace zelv::controller

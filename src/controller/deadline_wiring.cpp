#include "controller/deadline_wiring.hpp"

namespace zelv::controller {

DeadlineActions program_deadline_actions() {
  DeadlineActions actions;
  return actions;
}

}  // namespace zelv::controller

#pragma once
// The program's own actions behind the three deadlines: the sync step, the silent health check and
// the view. `new_controller` installs them; tests that drive a deadline by hand set their own.
#include "controller/runtime/deadline_types.hpp"

namespace zelv::controller {

DeadlineActions program_deadline_actions();

}  // namespace zelv::controller

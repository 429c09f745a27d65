#pragma once
// The whole work of the command-line switch that takes the program out of the game before it is
// uninstalled: the pak files, maps and add-on texts it placed, what its writes killed half-way left
// in the game, its gameinfo.gi line, the record of the deployment and, when the program wrote it,
// Steam's "-language" launch option. Runs on a controller without a window; the library is not
// touched.
#include <string>
#include <vector>

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {

struct CleanupGameOutcome {
  // One line per thing that stays in place, as written to the standard error stream.
  std::vector<std::string> failures;
  bool ok() const { return failures.empty(); }
};

// Every step runs even after another failed; each failure is written to the standard error
// stream and listed in the outcome, so the caller can end with a failing exit code.
CleanupGameOutcome cleanup_game(controller::ControllerState& ctl);

}  // namespace zelv::features

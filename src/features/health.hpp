#pragma once
// The health check after game updates: for every library mod, how many of the game files it
// replaces the game's own packages still hold, the best count seen so far, and which mods lost
// files or match nothing. The request methods `checkHealth` and `healthDismiss`, and the silent run
// behind the health deadline.
#include <string>

#include "controller/runtime/dispatcher.hpp"
#include "core/json/json.hpp"
#include "core/library/records.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {

// The record asks for the user's attention: the mod takes part (total > 0) and either none of its
// files exist in the game or it lost some since the best count.
bool needs_attention(const library::HealthRec& rec);

// Runs the check. `force` examines every mod (otherwise, with the game unchanged, only the mods
// that have no record yet); `toasts` shows the outcome and a failure as toasts. Answers null (no
// game folder, a check already running, neither game package, a failure), {"checked": 0} when
// nothing needed checking, else {"checked": N, "broken": [ids of the mods newly needing attention]}.
// Takes no action lock; one check runs at a time.
json::Value check_health(controller::ControllerState& ctl, bool force, bool toasts);

// The user accepts the mod's present state: its best count becomes the present one, nothing counts
// as lost, and the record is marked dismissed. An id without a record changes nothing.
void health_dismiss(controller::ControllerState& ctl, const std::string& id);

void register_health_methods(controller::MethodTable& table);

}  // namespace zelv::features

#pragma once
// The request methods of the undo history: `historyList` and `undo`.
#include <optional>
#include <string>

#include "controller/runtime/dispatcher.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {

// [{id, at, label}], newest first; changes nothing.
json::Value history_list(controller::ControllerState& ctl);
// Takes back the entry with that id (the newest without one): {"ok": true}, or {"ok": false} when
// there is no such entry. Records the undo itself, restores the entry's snapshot, schedules a sync
// and a view and shows a "success" toast.
json::Value undo(controller::ControllerState& ctl, const std::optional<std::string>& id);

void register_history_methods(controller::MethodTable& table);

}  // namespace zelv::features

#pragma once
// The page's methods for the user's game text replacements: `textsSearch`, `textsList`, `textsSet`
// and `textsRemove`. They take the state lock only, never the action lock, and never hold it while
// reading the game.
#include <string_view>

#include "controller/runtime/dispatcher.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {

// Searches the game's texts (read once per game version and language, then kept in the
// controller) for `query` as plain text: {"ok": true, "lang", "results"} or {"ok": false, "error"}.
json::Value texts_search(controller::ControllerState& ctl, std::string_view query);
// {"items", "missing", "lang"}; changes nothing.
json::Value texts_list(controller::ControllerState& ctl);
// Sets or takes back one replacement. A refused argument answers {"ok": false} and changes nothing;
// otherwise the state is saved, the sync scheduled 250 ms ahead and a view requested.
json::Value texts_set(controller::ControllerState& ctl, const json::Value& arg);
// Drops the replacements of that kind and key; saved, synced and viewed like texts_set.
json::Value texts_remove(controller::ControllerState& ctl, std::string_view kind, std::string_view key);

void register_texts_methods(controller::MethodTable& table);

}  // namespace zelv::features

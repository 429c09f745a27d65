#pragma once
// Changing the configuration while the program runs (the request method `updateSettings` and the
// tray's automatic-repair item): a partial settings object is cleaned (runtime/settings_patch.hpp),
// merged into the settings and saved, and then applied outside the record.
#include <memory>
#include <string_view>

#include "controller/runtime/dispatcher.hpp"
#include "controller/runtime/settings_effects.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

// Merges the cleaned patch into the settings and saves them; then sets the notification switch,
// re-checks the connection and syncs at once when the mount method or the game language changed,
// requests a view, and applies the keys the patch names (theme, autostart, update server,
// interface language) from the value now stored. Calls are serialised, effects included. Answers
// the whole settings object; when the save fails, an "error" toast and {error}.
json::Value update_settings(ControllerState& ctl, const json::Value& patch);

// `updateSettings`.
void register_settings_methods(MethodTable& table);

}  // namespace zelv::controller

#pragma once
// The page's profile methods: create, rename, delete and activate a profile (the tray's profile
// items activate through the same handler). Each runs under the action lock and then the state
// lock; a change saves state.json, asks for the sync 250 ms ahead and requests a view. A call that
// changes nothing records no undo step and asks for no sync.
#include <optional>
#include <string>
#include <string_view>

#include "controller/runtime/dispatcher.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

inline constexpr std::size_t kProfileNameMax = 40;  // characters

// Adds a profile named `name` (trimmed, at most 40 characters; "Новый профиль" when empty) with a
// copy of the enabled list of the profile `source` (when one has that id), just before the first
// "clean" profile. It does not become active. No undo step. Answers {id, name, enabled}.
json::Value create_profile(ControllerState& ctl, std::string_view name, const std::optional<std::string>& source);
// Renames a profile that is not built-in; an empty name or an unknown id changes nothing. No undo
// step.
void rename_profile(ControllerState& ctl, const std::string& id, std::string_view name);
// Deletes a profile that is not built-in, with an undo step. The last profile that is not built-in
// is never deleted: the answer is then {error} with an "error" toast. When the deleted profile was
// active, the first remaining profile that is not built-in becomes active. Null otherwise.
json::Value delete_profile(ControllerState& ctl, const std::string& id);
// Makes a profile active, with an undo step; the active profile or an unknown id changes nothing.
void activate_profile(ControllerState& ctl, const std::string& id);

void register_profile_methods(MethodTable& table);

}  // namespace zelv::controller

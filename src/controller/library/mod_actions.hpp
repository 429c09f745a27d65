#pragma once
// The page's methods on the mods of the library: switching one or all on and off in the active
// profile, renaming, removing to the trash, the global order, and the detail sheet of one mod.
// The editing ones run under the action lock and then the state lock, record their undo step
// before the change, let the state store save, and then ask for the sync 250 ms ahead and a view.
// A call that changes nothing records no undo step and asks for no sync.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "controller/runtime/dispatcher.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

inline constexpr std::size_t kModNameMax = 80;       // characters
inline constexpr std::size_t kDetailFilesMax = 400;  // paths the detail sheet receives

// Switches a mod on or off in the active profile (switching on also switches off the other enabled
// mods of its single-slot category, named in an "info" toast). Answers {autoDisabled, category},
// or {error} with an "error" toast for an unknown mod or switching on in the built-in profile.
json::Value toggle_mod(ControllerState& ctl, const std::string& id, bool on);
// Switches every mod on (only the first of each single-slot category, in the global order) or
// off, in the active profile; switching on in the built-in profile changes nothing.
void set_all_mods(ControllerState& ctl, bool on);
// Renames a mod: the name trimmed and cut to 80 characters; an empty result changes nothing.
void rename_mod(ControllerState& ctl, const std::string& id, std::string_view name);
// Moves a mod to the trash, with an undo step that brings it back. When its folder cannot be moved
// the mod stays as it was and an "error" toast says why.
void remove_mod(ControllerState& ctl, const std::string& id);
// Puts the given ids first in the given order (unknown ids and repeats ignored), the others after
// them in their order; every profile's enabled list follows the new order.
void reorder_mods(ControllerState& ctl, const std::vector<std::string>& ids);
// {id, files (the first 400), totalFiles, conflicts [{other, wins, count, samples}], units,
// folder}, or null for an unknown id. Changes nothing.
json::Value mod_details(ControllerState& ctl, const std::string& id);

void register_mod_action_methods(MethodTable& table);

}  // namespace zelv::controller

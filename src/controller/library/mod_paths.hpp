#pragma once
// The mods' path lists (paths.json) read outside the state lock: a list can be long and a library
// holds hundreds.
#include <string>
#include <vector>

#include "core/library/operations.hpp"

namespace zelv::controller {

class ControllerState;

// The mods' path lists (library::mod_paths), the files not read yet read without the state lock.
// Takes the state lock twice at most.
std::vector<library::PathList> mod_path_lists(ControllerState& ctl, const std::vector<std::string>& ids);
// The same for the enabled mods, before a view or conflict list is built under the state lock.
void read_enabled_mod_paths(ControllerState& ctl);

}  // namespace zelv::controller

#pragma once
// Which folder of the library the page may have opened in the file manager.
#include <filesystem>
#include <optional>
#include <string>

namespace zelv::controller {

class ControllerState;

// The library folder itself without an id; with one, the folder of that library mod. Only an
// existing folder is given: for an id, it must be a valid mod id of a mod the library holds, and
// the folder, with links resolved, must lie directly inside the library folder. None otherwise
// (an unknown id, "..", an absolute path, a file, a link out of the library).
std::optional<std::filesystem::path> library_folder_to_open(ControllerState& ctl, const std::optional<std::string>& id);

}  // namespace zelv::controller

#pragma once
// The game folder the controller works with: found at start-up and by the tick while the game is
// missing, stored in the status and, when it came from a search, in the settings.
#include <filesystem>
#include <optional>

namespace zelv::controller {

class ControllerState;

// Looks in the fixed order (the override, the setting, the Steam libraries, once per run the
// drives) without holding the state lock, then sets the status `gameDir` and `found`. A folder
// that did not come from the override is stored as the setting `gameDir` (and the state saved)
// when the setting differs. Answers the folder found, or none.
std::optional<std::filesystem::path> resolve_game_dir(ControllerState& ctl);

}  // namespace zelv::controller

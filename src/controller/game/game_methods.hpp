#pragma once
// The request methods that act on the game as a whole: `launchDota`, `repairNow`,
// `autoFindGameDir` and `verifyGame`. (`pickGameDir` and `openDotaFolder` need the window: they are
// window methods.)
#include "controller/runtime/dispatcher.hpp"

namespace zelv::controller {

void register_game_methods(MethodTable& table);

}  // namespace zelv::controller

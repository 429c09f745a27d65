/*
 * Registers the game-wide request methods. launchDota runs with default launch steps, so it uses
 * the program's own roll and sync. repairNow and verifyGame always answer an empty JSON value.
 */
#include "controller/game/game_methods.hpp"

#include "controller/game/game_dir.hpp"
#include "controller/game/launch.hpp"
#include "controller/game/repair.hpp"

namespace zelv::controller {

void register_game_methods(MethodTable& table) {
  table.add("launchDota", [](const Call& c) { return launch_game(c.ctl); });
  table.add("repairNow", [](const Call& c) {
    repair_now(c.ctl);
    return json::Value();
  });
  table.add("autoFindGameDir", [](const Call& c) { return auto_find_game_dir(c.ctl); });
  table.add("verifyGame", [](const Call& c) {
    verify_game(c.ctl);
    return json::Value();
  });
}

}  // namespace zelv::controller

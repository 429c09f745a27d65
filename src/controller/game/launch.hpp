#pragma once
// Starting the game: the launch-option check of the language mount, the quiet randomizer roll, a
// fresh sync and the Steam link. And asking Steam to verify the game's files.
#include <functional>

#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

// The steps of a launch that other parts of the program own; the program's own where unset.
struct LaunchSteps {
  // The randomizer's quiet roll (no toasts); it may switch mods and schedule a sync.
  std::function<void(ControllerState&)> roll;
  // The sync step (notification off, pass-through on); the caller holds the action lock.
  std::function<bool(ControllerState&)> sync;
};

// The randomizer's roll before a launch: the roll without its toasts.
void roll_randomizer_quietly(ControllerState& ctl);

// Starts the game through Steam after a sync under the action lock. Refused without a game folder,
// while the game runs, when Steam names another "-language" in the language mount (a pending sync
// then stays scheduled), when the sync fails, and in the gameinfo mount when enabled mods are not
// mounted. No sync scheduled before or during the launch (the roll's included) fires afterwards:
// the launch's own sync has applied it. {ok}, or {ok: false, needLaunchOption: true}.
json::Value launch_game(ControllerState& ctl, const LaunchSteps& steps = {});

// Opens Steam's verification of the game's files and tells the user to check the connection after.
void verify_game(ControllerState& ctl);

}  // namespace zelv::controller

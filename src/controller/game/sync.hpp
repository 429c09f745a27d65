#pragma once
// The sync step: applies the library to the game when it may (a game folder is known and the game
// is not running), records the outcome in the game status and tells the user.
#include <functional>

namespace zelv::controller {

class ControllerState;

// Runs `then` once the next sync to start has ended, whatever came of it (applied, failed, or left
// pending without a game folder or while the game runs), on that sync's thread. Every sync applies
// the whole library, so the one that starts after this call reflects all that was recorded before.
void after_next_sync(ControllerState& ctl, std::function<void()> then);

// True when the apply ran and did not fail. Without a game folder, or while the game runs, the
// change stays pending (the tick runs a sync with `notify` when the game exits). A failure becomes
// the status error and an "error" toast; a soft failure of a successful apply is kept in the status
// only. `notify`: the desktop notification that the changes reached the game. `pass_through`: the
// gameinfo mount may be re-established although `autoRepair` is off (every sync but the start-up
// one). The caller holds the action lock.
bool run_sync(ControllerState& ctl, bool notify, bool pass_through);

}  // namespace zelv::controller

#pragma once
// The launch-option check of the language mount, kept in the game status: whether Steam starts
// the game in the carrier language, and every Steam user's launch options.
namespace zelv::controller {

class ControllerState;

// Reads every user's localconfig.vdf of the Steam folder found now (no lock held), then stores
// under the state lock the check's time (ms since 1970), that Steam folder, the users' launch
// options and the new status `launch`. Never fails: no Steam folder or no readable file gives an
// empty list and a failed check.
void recheck_launch(ControllerState& ctl);

}  // namespace zelv::controller

#pragma once
// The autostart entry that starts the program hidden at sign-in, kept in step with the `autostart`
// setting. Only an installed build registers itself: a copy run from a download or build folder
// never does.
namespace zelv::controller {

class ControllerState;

// Writes the entry for the executable of the install record (replacing an earlier one, so it names
// the executable that ran last) or removes it. Does nothing unless the record says `installed`.
// Every failure is ignored.
void set_autostart(ControllerState& ctl, bool enable);

}  // namespace zelv::controller

#pragma once
// Checking and restoring the connection of the mods on the user's demand.
namespace zelv::controller {

class ControllerState;

// Language mount: the launch option checked again, the English-text fix rebuilt and a sync run;
// the user is told whether Steam still needs the option. Gameinfo mount: the gameinfo.gi line put
// back (never while the game runs) and a sync scheduled. A failure is an "error" toast with the
// file error's text. The game's files are touched only under the action lock.
void repair_now(ControllerState& ctl);

}  // namespace zelv::controller

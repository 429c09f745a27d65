#pragma once
// The console options tool: `consoleGet` (the option table, the saved choices, the file and whether
// Steam's launch options run it) and `consoleSave` (clean the choices, rewrite the program's block
// in the game's autoexec.cfg, keep the choices in the state).
#include <string_view>

#include "controller/runtime/dispatcher.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {
class ControllerState;

// {options, settings, extra, file (null without a game folder), execInLaunch}.
json::Value console_get(ControllerState& ctl);
}  // namespace zelv::controller

namespace zelv::autoexec {

// Rewrites the block from the page's choices and commands text; {ok} with a toast either way. The
// file is read and written outside every lock. Refused without a game folder, when a command
// would carry one of the block's marker lines, and when the file cannot be read or written (the
// user's lines are never lost).
json::Value console_save(controller::ControllerState& ctl, const json::Value& choices, std::string_view extra);

}  // namespace zelv::autoexec

namespace zelv::features {
void register_console_methods(controller::MethodTable& table);
}

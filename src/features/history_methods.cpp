/*
 * Exposes the library's undo history as request methods: history_list reads it under the state
 * lock, and undo takes the action lock and then the state lock, runs the library undo, and
 * releases the state lock before the follow-up work.
 */
#include "features/history_methods.hpp"

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/library/history.hpp"

namespace zelv::features {

json::Value history_list(controller::ControllerState& ctl) {
  auto s = ctl.lock_state();
  return library::history_list(s->library);
}

json::Value undo(controller::ControllerState& ctl, const std::optional<std::string>& id) {
  auto action = ctl.lock_action();
  auto s = ctl.lock_state();
  // A missing id becomes nullopt, which undoes the newest entry.
  auto outcome = library::undo(s->library, id ? std::optional<std::string_view>(*id) : std::nullopt);
  // after_edit and the toast run without the state lock held, while the action lock is kept until
  // return.
  s.unlock();
  if (!outcome) return json::Value{{"ok", false}};
  controller::after_edit(ctl);
  controller::emit_toast(ctl.host(), outcome->message, "success");
  return json::Value{{"ok", true}};
}

void register_history_methods(controller::MethodTable& table) {
  table.add("historyList", [](const controller::Call& c) { return history_list(c.ctl); });
  table.add("undo", [](const controller::Call& c) { return undo(c.ctl, controller::arg_opt_string(c.args, 0)); });
}

}  // namespace zelv::features

/*
 * Builds the request table by letting each group of handlers register its own method names into
 * one MethodTable, which is returned by value.
 */
#include "controller/method_table.hpp"

#include "controller/core_methods.hpp"
#include "controller/mod_actions.hpp"
#include "controller/profiles.hpp"
#include "controller/view.hpp"
#include "features/history.hpp"

namespace zelv::controller {

MethodTable build_method_table() {
  MethodTable table;
  register_core_methods(table);
  features::register_history_methods(table);
  register_view_methods(table);
  register_profile_methods(table);
  register_mod_action_methods(table);
  return table;
}

}  // namespace zelv::controller

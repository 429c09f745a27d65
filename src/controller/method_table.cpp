#include "controller/method_table.hpp"

#include "controller/core_methods.hpp"
#include "controller/import.hpp"
#include "features/history.hpp"

namespace zelv::controller {

MethodTable build_method_table() {
  MethodTable table;
  register_core_methods(table);
  register_import_methods(table);
  features::register_history_methods(table);
  return table;
}

}  // namespace zelv::controller

/*
 * Binds three method names to the import functions; importPaths passes no category hint, and
 * importLink passes no watch.
 */
#include "controller/runtime/args.hpp"
#include "controller/library/import.hpp"

namespace zelv::controller {

void register_import_methods(MethodTable& table) {
  table.add("importPaths", [](const Call& c) { return import_paths(c.ctl, arg_path_list(c.args), std::nullopt); });
  table.add("scanLocal", [](const Call& c) { return scan_folders(c.ctl, std::nullopt); });
  table.add("importLink", [](const Call& c) { return import_link(c.ctl, arg_string(c.args, 0)); });
}

}  // namespace zelv::controller

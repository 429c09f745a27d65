#pragma once
// The whole method table of the back end: every feature's registration function in one place.
#include "controller/runtime/dispatcher.hpp"

namespace zelv::controller {

// A table holding every method whose handler is built. A feature that adds methods writes a
// `register_<feature>_methods(MethodTable&)` beside its handlers and adds one call here.
MethodTable build_method_table();

}  // namespace zelv::controller

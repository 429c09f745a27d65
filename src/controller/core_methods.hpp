#pragma once
// The dispatcher's own methods that need neither the window nor another subsystem: `i18n`,
// `languages` and `cancelTask`.
#include "controller/dispatcher.hpp"

namespace zelv::controller {

void register_core_methods(MethodTable& table);

}  // namespace zelv::controller

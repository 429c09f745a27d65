#pragma once
// The dispatcher's own methods that need neither the window nor another subsystem: `i18n`,
// `languages`, `cancelTask`, `openExternal`, `openSupport` and `updateMod`.
#include "controller/runtime/dispatcher.hpp"

namespace zelv::controller {

void register_core_methods(MethodTable& table);

}  // namespace zelv::controller

// The program's version, given by the build (ZELV_VERSION, from the project's version).
#include "app/config.hpp"

namespace zelv::app {

const std::string_view kVersion = ZELV_VERSION;

}  // namespace zelv::app

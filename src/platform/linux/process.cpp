#include "platform/process.hpp"

#include <unistd.h>

namespace zelv::platform {

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace zelv::platform

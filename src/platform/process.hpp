#pragma once
#include <cstdint>

namespace zelv::platform {

// The id of this process.
std::uint32_t process_id();

}  // namespace zelv::platform

#pragma once
#include <cstdint>

namespace zelv::platform {

// The id of this process.
std::uint32_t process_id();

// The most memory this process has held resident so far, in bytes (0 when unknown).
std::uint64_t peak_memory_bytes();

}  // namespace zelv::platform

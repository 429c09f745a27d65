#include "platform/process.hpp"

#include <sys/resource.h>
#include <unistd.h>

namespace zelv::platform {

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::uint64_t peak_memory_bytes() {
  struct rusage ru{};
  if (::getrusage(RUSAGE_SELF, &ru) != 0) return 0;
  return static_cast<std::uint64_t>(ru.ru_maxrss) * 1024;  // kilobytes on Linux
}

}  // namespace zelv::platform

#include "platform/errors.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace zelv::platform {

ErrorClass classify_windows_code(std::uint32_t code) {
  switch (code) {
    case 5:     // access denied
    case 32:    // sharing violation
    case 33:    // lock violation
    case 303:   // delete pending
    case 1224:  // user-mapped section open
      return ErrorClass::Busy;
    case 39:   // handle disk full
    case 112:  // disk full
      return ErrorClass::DiskFull;
    case 2:
    case 3:
    case 15:
    case 53:
    case 67: return ErrorClass::NotFound;
    default: return ErrorClass::Other;
  }
}

ErrorClass classify_error(const std::error_code& ec) {
  if (!ec) return ErrorClass::Other;
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    switch (ec.value()) {
      case EACCES:
      case EPERM:
      case EBUSY:
      case ETXTBSY: return ErrorClass::Busy;
      case ENOSPC:
      case EDQUOT: return ErrorClass::DiskFull;
      case ENOENT:
      case ENOTDIR: return ErrorClass::NotFound;
      default: return ErrorClass::Other;
    }
  }
  // Errors of other categories carry their own meaning; map the portable conditions.
  if (ec == std::errc::no_such_file_or_directory) return ErrorClass::NotFound;
  if (ec == std::errc::permission_denied) return ErrorClass::Busy;
  if (ec == std::errc::no_space_on_device) return ErrorClass::DiskFull;
  return ErrorClass::Other;
}

std::string error_message(const std::error_code& ec) {
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    char buf[256];
    // GNU strerror_r returns the message, which may or may not be buf.
    const char* msg = ::strerror_r(ec.value(), buf, sizeof buf);
    return fmt::format("{} (os error {})", msg, ec.value());
  }
  return ec.message();
}

}  // namespace zelv::platform

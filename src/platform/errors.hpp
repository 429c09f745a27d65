#pragma once
// How failures of the operating system are classified for the user: busy files are retried and
// shown with their own text, a full disk has its own text, a missing file is often not an error.
#include <cstdint>
#include <string>
#include <system_error>

namespace zelv::platform {

enum class ErrorClass { Other, Busy, DiskFull, NotFound };

// Classification of a native error of this platform (errno here).
ErrorClass classify_error(const std::error_code& ec);

// Classification of a Windows error code, kept as a pure table so files and reports that carry such
// codes are understood the same way on every platform.
ErrorClass classify_windows_code(std::uint32_t code);

// The platform's message for an error: the system text followed by " (os error N)".
std::string error_message(const std::error_code& ec);

}  // namespace zelv::platform

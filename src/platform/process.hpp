#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelv::platform {

// The id of this process.
std::uint32_t process_id();

// When this process started, in milliseconds since the Unix epoch, never later than the true start
// (the current time when it cannot be read).
std::int64_t process_start_unix_ms();

// The most memory this process has held resident so far, in bytes (0 when unknown).
std::uint64_t peak_memory_bytes();

// The executable names of the running processes this user can see: for each process its short
// command name and, when readable, the file name of its executable (both may be listed). Empty when
// the process list cannot be read.
std::vector<std::string> running_process_names();

// Starts `program` (looked up in PATH when it holds no "/") with `args` as a process of its own
// session, its standard streams on the null device and no other open files inherited; the call
// neither waits for it nor keeps it. False when it could not be started.
bool spawn_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace zelv::platform

#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelv::platform {

// The id of this process.
std::uint32_t process_id();

// When the process of this id started, in milliseconds since the Unix epoch; none when no such
// process runs or its start cannot be read. Only about right: the system's boot time is kept in
// whole seconds and follows changes of the clock, so the value may be off by a second or more.
std::optional<std::int64_t> process_start_unix_ms(std::uint32_t pid);

// Whether a process of this id runs now (this one included; ids are reused, so it may be another
// program than the one that had the id before). One that has ended but was not reaped yet (a
// zombie) does not run.
bool process_running(std::uint32_t pid);

// Whether this process is the only one working in `folder`: it holds (or now takes) an exclusive
// lock on the file "<folder>/.lock", kept until the process ends, however it ends. False while
// another process holds it, or when the lock file cannot be made. Clean-ups of leftovers that an
// earlier run left behind run only when it is true: another process may be using what they remove.
bool claim_folder(const std::filesystem::path& folder);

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

// Starts an update installer as spawn_detached does. With "/R" among `args` the installer gets the
// other arguments and the restart is left to a small watcher of its own session, so that it happens
// however the installer ends (a failure, a file cut short, a kill): once this process, the installer
// and everything the installer started have all ended, the watcher puts back a program folder that an
// installer killed in the middle of its replacement left moved aside (one holding the program's
// uninstall.sh, under the lock that installers and uninstall.sh take, so never against one at work),
// then starts the installed program ($HOME/.local/lib/zelvora/zelvora, where the installer puts it).
// The installer is not given "/R": it would bring the program back a second time. False when the
// installer could not be started (a file the system cannot run); then nothing is restarted.
bool spawn_update_installer(const std::string& program, const std::vector<std::string>& args);

}  // namespace zelv::platform

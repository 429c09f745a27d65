#pragma once
// The lock every installer of the program holds, from before its first check to its end (uninstall.sh
// and the update's watcher when it puts a program folder back hold it too): an exclusive flock on the
// user's home folder itself, or, where the flock command is missing, the folder
// "$HOME/.zelvora-install.lock" holding a file "pid" with the holder's process id (left behind by a
// holder that died, it counts only while that process runs).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::platform {

inline constexpr std::string_view kInstallLockFolder = ".zelvora-install.lock";

// Whether an installer is at work for the home folder `home` (absolute; false otherwise): its flock is
// held, or the lock folder names a process that runs. Takes no lock that outlasts the call.
bool installer_at_work(const std::filesystem::path& home);

// Where the installer puts the program of the home folder `home`.
std::filesystem::path installed_program(const std::filesystem::path& home);

// Starts, in a session of its own, a small waiter that waits until no installer is at work for `home`
// and then starts `program` with `args` in this process's working folder, when `program` is an
// executable file by then (an uninstall leaves none). False when the waiter could not be started.
bool start_after_install(const std::filesystem::path& home, const std::filesystem::path& program,
                         const std::vector<std::string>& args);

}  // namespace zelv::platform

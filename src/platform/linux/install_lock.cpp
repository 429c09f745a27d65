#include "platform/install_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/process.hpp"

namespace zelv::platform {
namespace fs = std::filesystem;

namespace {

// The holder named by the lock folder: its process id, none (0) when the file is missing or holds
// anything but a decimal number.
std::uint32_t install_lock_holder(const fs::path& home) {
  std::ifstream in(home / kInstallLockFolder / "pid");
  std::string text(32, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return 0;
  const auto last = text.find_last_not_of(" \t\r\n");
  const std::string digits = text.substr(first, last - first + 1);
  if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  const unsigned long long pid = std::stoull(digits);
  return pid > 0xffffffffULL ? 0 : static_cast<std::uint32_t>(pid);
}

// The waiter (run by /bin/sh with the home folder, the program and its arguments): a shared lock is
// taken, and at once dropped, once the installer's exclusive one has gone, so that the program it
// starts holds nothing; then the lock folder, where there is one, is waited out. Redirections on a
// group: one that fails (no home folder) fails that group only, not the shell.
constexpr const char* kInstallWaiter = R"sh(
home=$1 program=$2
shift 2
if command -v flock >/dev/null 2>&1; then
  { flock -s 9; } 9<"$home"
fi
holder_runs() {
  pid=$(cat "$home/.zelvora-install.lock/pid" 2>/dev/null) || return 1
  case $pid in '' | *[!0-9]*) return 1 ;; esac
  kill -0 "$pid" 2>/dev/null
}
while [ -d "$home/.zelvora-install.lock" ] && holder_runs; do sleep 1; done
[ -f "$program" ] && [ -x "$program" ] || exit 0
exec "$program" "$@"
)sh";

}  // namespace

bool installer_at_work(const fs::path& home) {
  if (home.empty() || !home.is_absolute()) return false;
  const int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    int rc;
    do {
      rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    const bool held = rc != 0 && errno == EWOULDBLOCK;
    // Closing drops the shared lock this took.
    ::close(fd);
    if (held) return true;
  }
  const std::uint32_t holder = install_lock_holder(home);
  return holder != 0 && process_running(holder);
}

fs::path installed_program(const fs::path& home) { return home / ".local" / "lib" / "zelvora" / "zelvora"; }

bool start_after_install(const fs::path& home, const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"-c", kInstallWaiter, "zelvora-wait", home.string(), program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn_detached("/bin/sh", argv);
}

}  // namespace zelv::platform

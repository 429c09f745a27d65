#include "platform/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <limits>
#include <chrono>
#include <sstream>
#include <string>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace zelv::platform {
namespace fs = std::filesystem;

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

namespace {

// The fields of "/proc/<pid>/stat" from the third on (the state first); empty when unreadable. The
// command name in parentheses may hold spaces and parentheses itself, so the fields start after the
// last ")".
std::vector<std::string> stat_fields(std::uint32_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  const auto paren = stat.rfind(')');
  if (paren == std::string::npos) return {};
  std::istringstream in(stat.substr(paren + 1));
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(std::move(field));
  return fields;
}

}  // namespace

bool process_running(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  // Ended, waiting for its parent to collect it: it does nothing any more.
  const auto fields = stat_fields(pid);
  return fields.empty() || (fields[0] != "Z" && fields[0] != "X");
}

bool claim_folder(const fs::path& folder) {
  static std::mutex mutex;
  // The descriptors stay open for the process's life: closing one would drop its lock. The kernel
  // drops the lock when the process ends, also when it is killed.
  static std::map<fs::path, int> held;
  const fs::path key = folder.lexically_normal();
  const fs::path file = key / ".lock";
  std::lock_guard lock(mutex);
  if (auto it = held.find(key); it != held.end()) {
    // Still ours while the file locked is the one of that name (the folder may have been deleted
    // and made again, and a lock on the old file guards nothing).
    struct stat mine {
    }, now{};
    if (::fstat(it->second, &mine) == 0 && ::stat(file.c_str(), &now) == 0 && mine.st_ino == now.st_ino &&
        mine.st_dev == now.st_dev)
      return true;
    ::close(it->second);
    held.erase(it);
  }
  // Close-on-exec: Steam or an installer started later must not inherit the lock.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  held.emplace(key, fd);
  return true;
}

std::optional<std::int64_t> process_start_unix_ms(std::uint32_t pid) {
  auto fields = stat_fields(pid);
  // The state is field 3, the start in clock ticks after boot field 22.
  if (fields.size() < 20) return std::nullopt;
  long long ticks = 0;
  try {
    ticks = std::stoll(fields[19]);
  } catch (...) {
    return std::nullopt;
  }
  std::ifstream boot_file("/proc/stat");
  std::string key;
  long long boot = -1;
  while (boot_file >> key) {
    if (key == "btime") {
      boot_file >> boot;
      break;
    }
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (boot < 0 || hz <= 0 || ticks < 0) return std::nullopt;
  return static_cast<std::int64_t>(boot) * 1000 + static_cast<std::int64_t>(ticks) * 1000 / hz;
}

std::uint64_t peak_memory_bytes() {
  struct rusage ru {};
  if (::getrusage(RUSAGE_SELF, &ru) != 0) return 0;
  return static_cast<std::uint64_t>(ru.ru_maxrss) * 1024;  // kilobytes on Linux
}

std::vector<std::string> running_process_names() {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it("/proc", ec), end;
  if (ec) return names;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string pid = it->path().filename().native();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // The kernel's short name (at most 15 bytes; Wine sets it to the Windows executable's name).
    std::ifstream comm(it->path() / "comm");
    std::string name;
    if (std::getline(comm, name) && !name.empty()) names.push_back(name);
    // The executable's own file name: not cut short, and not changeable by the process.
    std::error_code lec;
    fs::path exe = fs::read_symlink(it->path() / "exe", lec);
    if (!lec) {
      std::string file = exe.filename().native();
      constexpr std::string_view kDeleted = " (deleted)";
      if (file.size() > kDeleted.size() && file.ends_with(kDeleted)) file.resize(file.size() - kDeleted.size());
      if (!file.empty() && file != name) names.push_back(std::move(file));
    }
  }
  return names;
}

namespace {

// Starts `program` (looked up in PATH when it holds no "/") in a session of its own, its standard
// streams on the null device and no open file inherited but `keep` (when not -1) as descriptor 3;
// the child is collected whenever it ends. 0, or the error number when it could not be started.
int spawn_session(const std::string& program, const std::vector<std::string>& args, int keep = -1) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return ENOMEM;
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (keep >= 0) posix_spawn_file_actions_adddup2(&actions, keep, 3);
  posix_spawn_file_actions_addclosefrom_np(&actions, keep >= 0 ? 4 : 3);
  // A session of its own: the child outlives this program and gets none of its terminal signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

  pid_t pid = -1;
  int rc = program.find('/') == std::string::npos
               ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
               : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0 && pid <= 0) rc = ECHILD;
  if (rc != 0) return rc;
  // Reap the child whenever it ends so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
  return 0;
}

// The watcher of an update (run by /bin/sh). Descriptor 3 is the reading end of a pipe whose writing
// end this program keeps until it ends and the installer gets as its descriptor 3, which everything it
// starts inherits: the end of the reading comes once they have all ended, however. A byte on it says
// the installer never started. The recovery of a folder moved aside is the installer's own, for the
// case that it died in that instant: under the lock that installers and uninstall.sh take (an
// exclusive flock on the home folder, or where flock is missing the folder .zelvora-install.lock in it
// holding the holder's process id, taken over once that process has gone), and only of a folder that
// holds this program's uninstall.sh.
constexpr const char* kUpdateWatcher = R"sh(
[ -z "$(cat <&3)" ] || exit 0
exec 3<&-
case "${HOME:-}" in /*) ;; *) exit 0 ;; esac
lib=$HOME/.local/lib
prefix=$lib/zelvora
lock=$HOME/.zelvora-install.lock
alive() { [ -n "$1" ] && { kill -0 "$1" 2>/dev/null || [ -d "/proc/$1" ]; }; }
if command -v flock >/dev/null 2>&1; then
  exec 9<"$HOME"
  flock 9
else
  while mkdir "$lock.$$" 2>/dev/null; do
    echo $$ >"$lock.$$/pid" && mv -T "$lock.$$" "$lock" 2>/dev/null && break
    rm -rf "$lock.$$"
    if alive "$(cat "$lock/pid" 2>/dev/null)"; then
      sleep 0.1
    elif mv -T "$lock" "$lock.stale.$$" 2>/dev/null; then
      if alive "$(cat "$lock.stale.$$/pid" 2>/dev/null)"; then mv -T "$lock.stale.$$" "$lock" 2>/dev/null; fi
      rm -rf "$lock.stale.$$"
    fi
  done
fi
if ! [ -e "$prefix" ] && ! [ -L "$prefix" ]; then
  for old in "$lib"/.zelvora-old.*; do
    [ -L "$old" ] && continue
    case $(sed -n 2p "$old/uninstall.sh" 2>/dev/null) in
      "# Removes Zelvora installed for this user"*) mv -T "$old" "$prefix" && break ;;
    esac
  done
fi
if [ "$(cat "$lock/pid" 2>/dev/null)" = $$ ]; then rm -rf "$lock"; fi
exec 9<&-
if [ -x "$prefix/zelvora" ]; then exec "$prefix/zelvora"; fi
)sh";

// A descriptor of this process at 10 or above, closed at exec; the one given is closed.
int moved_up(int fd) {
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return high;
}

}  // namespace

bool spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  return spawn_session(program, args) == 0;
}

bool spawn_update_installer(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> rest;
  for (const auto& a : args)
    if (a != "/R") rest.push_back(a);
  if (rest.size() == args.size()) return spawn_session(program, args) == 0;

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  // Above the standard streams and descriptor 3, which the children's file actions write.
  const int read_end = moved_up(ends[0]), write_end = moved_up(ends[1]);
  if (read_end < 0 || write_end < 0) {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
    return false;
  }
  // The watcher first: without it the program would not come back.
  const int watcher = spawn_session("/bin/sh", {"-c", kUpdateWatcher, "zelvora-update"}, read_end);
  ::close(read_end);
  if (watcher != 0) {
    ::close(write_end);
    return false;
  }
  if (spawn_session(program, rest, write_end) != 0) {
    // The watcher ends without starting anything.
    (void)!::write(write_end, "x", 1);
    ::close(write_end);
    return false;
  }
  // Kept open (closed at exec) until this process ends: that end is what the watcher waits for.
  return true;
}

}  // namespace zelv::platform

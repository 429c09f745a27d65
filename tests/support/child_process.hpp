#pragma once
// A program started by a test, with an environment of its own, stopped (its whole process group)
// when the object goes.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelv::test {

class ChildProcess {
 public:
  // Starts `argv[0]` (looked up in PATH) with the test's environment changed by `env` (a value of
  // none removes the variable). Output goes to `log` when given, else to the null device.
  using Env = std::map<std::string, std::optional<std::string>>;
  // It runs in `cwd` when given.
  ChildProcess(std::vector<std::string> argv, const Env& env = {}, const std::string& log = {},
               const std::string& cwd = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether it still runs (reaps it when it ended).
  bool running();
  // Waits for its end up to `timeout_ms`; the exit code, or none on time-out or a signal.
  std::optional<int> wait(int timeout_ms);
  // SIGTERM to the group, then SIGKILL after a grace period.
  void stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A TCP port on the loopback that was free a moment ago.
int free_port();

}  // namespace zelv::test

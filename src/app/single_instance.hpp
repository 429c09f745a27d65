#pragma once
// One running instance per user: the first start listens on a Unix socket in a folder only the user
// can enter; a later start hands its argument list and working folder over and ends.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_config.hpp"

namespace zelv::app {

struct Handover {
  std::vector<std::string> argv;
  std::string cwd;
};

// The largest hand-over message read; a longer one is refused whole.
inline constexpr std::size_t kMaxHandoverBytes = 1 << 20;

// "$XDG_RUNTIME_DIR/zelvora-<uid>/instance.sock" (an absolute runtime folder), else under /tmp.
std::filesystem::path instance_socket_path(const EnvReader& env);

// {"argv": [...], "cwd": "..."} as compact JSON.
std::string encode_handover(const Handover& h);
// The message when it has exactly that shape (texts only), none otherwise.
std::optional<Handover> decode_handover(std::string_view text);
// The argument list with every relative file argument (app::is_file_arg against `cwd`) made
// absolute, so the running instance resolves it where the second start was.
std::vector<std::string> absolute_file_args(const std::vector<std::string>& argv, const std::filesystem::path& cwd);

// Whether an instance answers on the socket.
bool instance_running(const std::filesystem::path& socket);
// Whether an instance holds the socket: also while it starts, before it answers.
bool instance_locked(const std::filesystem::path& socket);
// Sends the message to the running instance; false when none took it.
bool send_handover(const std::filesystem::path& socket, const Handover& h);

class InstanceServer {
 public:
  // Listens on `socket`, creating its folder with mode 0700; refuses a folder that another user owns
  // or that others may enter. A stale socket (its instance gone) is replaced. None when it cannot
  // listen, or when an instance holds the socket (instance_locked), answering or still starting.
  static std::unique_ptr<InstanceServer> listen(const std::filesystem::path& socket);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  int fd() const { return fd_; }
  // Accepts one waiting connection without blocking: its socket, or -1 when none waits.
  int accept_client();
  // Reads a client's message (waits up to two seconds for it) and closes the connection. None for a
  // peer whose user is not `uid`, a message over the cap or of another shape.
  static std::optional<Handover> read_client(int client, uid_t uid);
  // Waits up to two seconds for a connection and reads it.
  std::optional<Handover> accept_one(uid_t uid);

 private:
  InstanceServer(int fd, std::filesystem::path path, int lock) : fd_(fd), path_(std::move(path)), lock_(lock) {}
  int fd_;
  std::filesystem::path path_;
  int lock_;
};

}  // namespace zelv::app

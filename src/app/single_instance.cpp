/*
 * Keeps one running instance per user through a Unix socket in a private per-user folder, guarded
 * by a flock-held lock file beside it. A later start sends its arguments and working folder as
 * compact JSON with `send_handover`, half-closes the connection and waits for the instance to
 * close it. The first start's `InstanceServer::listen` takes the exclusive lock, removes a stale
 * socket, then binds and listens without blocking. `accept_client` and `read_client` accept a
 * peer, check its user id, and read a bounded message that `decode_handover` accepts only in its
 * exact shape. `instance_locked` lets a start see a lock that is held before the socket listens.
 */
#include "app/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/file_args.hpp"
#include "core/json/json.hpp"

namespace zelv::app {

namespace fs = std::filesystem;

namespace {

// Held by the instance from before it binds the socket until it ends: a start that finds the socket
// bound but not yet listening must not take it for one left behind and replace it.
fs::path lock_path(const fs::path& socket) { return socket.parent_path() / "instance.lock"; }

bool make_address(const fs::path& socket, sockaddr_un& addr) {
  const std::string p = socket.string();
  // The path and its terminating NUL must fit in `sun_path`; a longer path fails, and so does
  // every connect or listen that uses it.
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

int connect_to(const fs::path& socket) {
  sockaddr_un addr;
  if (!make_address(socket, addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A failed connect means that nothing listens there: there is no instance, or a socket file was
  // left behind.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The socket's folder exists, belongs to this user and nobody else may enter it.
bool private_folder(const fs::path& dir) {
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  // lstat rejects a symlink placed where the folder should be, and a folder owned by another user
  // is rejected too; the result of mkdir is not checked, so an existing folder passes.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  // Any group or other permission bits are removed; if chmod fails, the folder is refused.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

fs::path instance_socket_path(const EnvReader& env) {
  const std::string name = "zelvora-" + std::to_string(::getuid());
  fs::path base = "/tmp";
  // XDG_RUNTIME_DIR is used only when it is set, non-empty and absolute; otherwise, for user id
  // 1000, the path is "/tmp/zelvora-1000/instance.sock".
  if (auto rt = env("XDG_RUNTIME_DIR"); rt && !rt->empty() && fs::path(*rt).is_absolute()) base = *rt;
  return base / name / "instance.sock";
}

std::string encode_handover(const Handover& h) {
  json::Value v = json::Value::object();
  v["argv"] = json::string_array(h.argv);
  v["cwd"] = h.cwd;
  return json::dump_compact(v);
}

std::optional<Handover> decode_handover(std::string_view text) {
  auto v = json::parse(text);
  // Exactly two keys: an object with any extra key is rejected, as is any text that does not
  // parse.
  if (!v || !v->is_object() || v->size() != 2) return std::nullopt;
  const auto a = v->find("argv"), c = v->find("cwd");
  if (a == v->end() || c == v->end() || !a->is_array() || !c->is_string()) return std::nullopt;
  Handover h;
  h.cwd = c->get<std::string>();
  for (const auto& s : *a) {
    // A single non-string element rejects the whole handover rather than skipping that element.
    if (!s.is_string()) return std::nullopt;
    h.argv.push_back(s.get<std::string>());
  }
  return h;
}

std::vector<std::string> absolute_file_args(const std::vector<std::string>& argv, const fs::path& cwd) {
  std::vector<std::string> out = argv;
  for (std::size_t i = 1; i < out.size(); ++i)
    if (is_file_arg(out[i], cwd) && fs::path(out[i]).is_relative()) out[i] = (cwd / out[i]).lexically_normal().string();
  return out;
}

bool instance_running(const fs::path& socket) {
  // Any accepted connection counts as a running instance; nothing is sent on it.
  const int fd = connect_to(socket);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool instance_locked(const fs::path& socket) {
  const int fd = ::open(lock_path(socket).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A non-blocking shared lock fails with EWOULDBLOCK only while another process holds the
  // exclusive lock; a lock file that does not exist answers false.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool send_handover(const fs::path& socket, const Handover& h) {
  const int fd = connect_to(socket);
  if (fd < 0) return false;
  // A running instance that does not read must not keep this start waiting forever.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  const std::string msg = encode_handover(h);
  std::size_t off = 0;
  // Partial sends advance `off`, EINTR retries, and a zero return or any other error stops the
  // loop, leaving `off` short.
  while (off < msg.size()) {
    const ssize_t n = ::send(fd, msg.data() + off, msg.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    off += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  // The instance closes the connection once it has the message.
  char c;
  // Waits until the peer closes or the five-second receive timeout ends the wait; the bytes read
  // are thrown away.
  while (::recv(fd, &c, 1, 0) > 0) {}
  ::close(fd);
  // Success means the whole message was sent, whether or not the peer answered.
  return off == msg.size();
}

std::unique_ptr<InstanceServer> InstanceServer::listen(const fs::path& socket) {
  if (!private_folder(socket.parent_path())) return nullptr;
  sockaddr_un addr;
  if (!make_address(socket, addr)) return nullptr;
  const int lock = ::open(lock_path(socket).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return nullptr;
  // Another process holding the lock makes this attempt fail; the caller retries or hands over.
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    return nullptr;
  }
  // With the lock, a socket there was left by an instance that ended without removing it.
  ::unlink(socket.c_str());
  // Non-blocking, so `accept_client` answers -1 once the queue is empty instead of stalling the
  // main loop.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ::chmod(socket.c_str(), 0600);
    // If listen fails, the bound socket file is removed before the descriptors are closed.
    if (::listen(fd, 8) == 0) return std::unique_ptr<InstanceServer>(new InstanceServer(fd, socket, lock));
    ::unlink(socket.c_str());
  }
  if (fd >= 0) ::close(fd);
  ::close(lock);
  return nullptr;
}

InstanceServer::~InstanceServer() {
  ::close(fd_);
  ::unlink(path_.c_str());
  ::close(lock_);  // last: the next instance may replace the socket only once this one's is gone
}

// Answers -1 with EAGAIN or EWOULDBLOCK when no connection is waiting, because the listening
// socket is non-blocking.
int InstanceServer::accept_client() { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

std::optional<Handover> InstanceServer::accept_one(uid_t uid) {
  // Up to 200 tries about 10 ms apart, roughly two seconds; any error other than an empty queue or
  // an interrupt ends the wait at once.
  for (int i = 0; i < 200; ++i) {
    const int c = accept_client();
    if (c >= 0) return read_client(c, uid);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return std::nullopt;
    ::usleep(10000);
  }
  return std::nullopt;
}

std::optional<Handover> InstanceServer::read_client(int c, uid_t uid) {
  std::optional<Handover> out;
  ucred cred{};
  socklen_t len = sizeof cred;
  // SO_PEERCRED gives the connecting process's user id; a connection from any other user is closed
  // unread.
  if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == uid) {
    // A peer that connects but sends nothing can hold this reader for at most about two seconds
    // per receive.
    timeval tv{2, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string msg;
    char buf[8192];
    bool ok = true;
    for (;;) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      // A receive error marks the message bad; zero bytes means the peer has finished writing.
      if (n < 0) ok = false;
      if (n <= 0) break;
      // A message longer than kMaxHandoverBytes is rejected whole instead of being cut short.
      if (msg.size() + static_cast<std::size_t>(n) > kMaxHandoverBytes) {
        ok = false;
        break;
      }
      msg.append(buf, static_cast<std::size_t>(n));
    }
    if (ok) out = decode_handover(msg);
  }
  ::close(c);
  return out;
}

}  // namespace zelv::app

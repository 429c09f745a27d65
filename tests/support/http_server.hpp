#pragma once
// A real HTTP server on 127.0.0.1 (an ephemeral port) for tests of network code. Routes are
// registered by a setup function before the server starts; handlers may stall until released.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zelv::test {

class HttpServer {
 public:
  using Setup = std::function<void(httplib::Server&, HttpServer&)>;

  explicit HttpServer(const Setup& setup);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path) const;

  // Called from a handler: blocks until release() (or `cap` passes, so a forgotten release never
  // hangs the tests).
  void stall(std::chrono::milliseconds cap = std::chrono::seconds(10));
  // Waits until at least `n` handlers have entered stall() since the server started.
  bool wait_stalls(int n, std::chrono::milliseconds cap = std::chrono::seconds(5));
  int stalls() const;
  // Wakes every handler stalled now.
  void release();

  // Number of requests the server has received.
  int requests() const;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  unsigned generation_ = 0;
  int stalls_ = 0;
  int requests_ = 0;
};

// A loopback port with nothing listening on it (it was bound and released).
int closed_port();

}  // namespace zelv::test

/*
 * Runs an httplib server on a background thread and gives handlers a stall and release meeting
 * point. The constructor adds a request counter, lets the setup register routes, binds, starts
 * listening and waits for the server to run. stall and release share one mutex and condition
 * variable: each release raises a generation number, which wakes every stall that began under the
 * older one.
 */
#include "support/http_server.hpp"

#include <stdexcept>

#include <fmt/format.h>

namespace zelv::test {

HttpServer::HttpServer(const Setup& setup) {
  // Idle kept-alive connections hold a server thread; keep that short so the server stops quickly.
  server_.set_keep_alive_timeout(1);
  // Runs before routing for every request and answers Unhandled, so the registered routes still
  // respond.
  server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    std::lock_guard lock(mutex_);
    ++requests_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (setup) setup(server_, *this);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Polls about 5 seconds at most; if the server is still not running, the constructor returns
  // anyway.
  for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() {
  // Releasing first lets stalled handlers return, so stopping and joining need not wait out their
  // caps.
  release();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpServer::url(std::string_view path) const { return fmt::format("http://127.0.0.1:{}{}", port_, path); }

void HttpServer::stall(std::chrono::milliseconds cap) {
  std::unique_lock lock(mutex_);
  unsigned gen = generation_;
  ++stalls_;
  // Wakes wait_stalls callers to recheck the count.
  cv_.notify_all();
  // Waits for a newer generation, so a release before this call does not free it.
  cv_.wait_for(lock, cap, [&] { return generation_ != gen; });
}

bool HttpServer::wait_stalls(int n, std::chrono::milliseconds cap) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, cap, [&] { return stalls_ >= n; });
}

int HttpServer::stalls() const {
  std::lock_guard lock(mutex_);
  return stalls_;
}

void HttpServer::release() {
  std::lock_guard lock(mutex_);
  ++generation_;
  cv_.notify_all();
}

int HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int closed_port() {
  // A null setup registers no routes; the probe's destructor stops the server and frees the port
  // before it is returned.
  HttpServer probe(nullptr);
  return probe.port();  // closed once `probe` has stopped
}

}  // namespace zelv::test

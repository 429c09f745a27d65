/*
 * A loopback HTTP server plays the catalog mirror, and a controller fixture is wired to it through
 * the environment. Mirror answers every GET from a route map guarded by one mutex and records each
 * requested path, including those that get 404. The handler copies the matching Route under the
 * lock, then runs its hook and writes the answer outside the lock, so tests can change routes or
 * stall the server while a request is in flight. CatalogFixture runs API methods through the
 * dispatcher and flushes host output after each one, so toasts and payloads can be read right
 * after.
 */
#pragma once
// A controller with its dispatcher and a loopback server standing in for the catalog's mirror
// (ZELV_CATALOG_BASE points at it). Routes are set and changed while the server runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "core/library/operations.hpp"
#include "../controller/fixture.hpp"
#include "i18n/i18n.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"

namespace zelv::test {

// The bytes of a preview picture the mirror serves.
inline const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

// The defaults give an empty 200 JSON answer with no hook. No constructor argument sets
// `declared`, so it stays 0 unless a test assigns it.
struct Route {
  Route(int status = 200, std::string body = {}, std::string type = "application/json",
        std::function<void(HttpServer&)> before = nullptr)
      : status(status), body(std::move(body)), type(std::move(type)), before(std::move(before)) {}
  int status;
  std::string body;
  std::string type;
  std::function<void(HttpServer&)> before;  // runs first (to stall, for instance)
  // Not 0: the answer announces this many bytes (zeros, sent as long as the client reads) instead
  // of `body`.
  std::uint64_t declared = 0;
};

// Routing is by exact path lookup in routes_. Any path without a route gets a 404 with no body.
class Mirror {
 public:
  Mirror()
      : server_([this](httplib::Server& s, HttpServer& self) {
          // The ".*" pattern sends every GET to this one handler, which does its own lookup.
          s.Get(".*", [this, &self](const httplib::Request& req, httplib::Response& res) {
            // A copy, so a test may replace or remove the route while this request is still being
            // answered.
            Route r;
            {
              std::lock_guard l(mutex_);
              // Recorded before the lookup, so asked() and asked_count() also count paths that
              // were answered 404.
              asked_.push_back(req.path);
              auto it = routes_.find(req.path);
              if (it == routes_.end()) {
                res.status = 404;
                return;
              }
              r = it->second;
            }
            // The hook runs after the lock is dropped. A hook that stalls, or that locks
            // controller state, would otherwise block set(), remove() and every other request on
            // mutex_.
            if (r.before) r.before(self);
            res.status = r.status;
            if (r.declared) {
              // The provider is given the remaining length and writes at most 65536 zero bytes per
              // call. For example, declared = 100000 gives one write of 65536 bytes, then one of
              // 34464.
              res.set_content_provider(r.declared, r.type,
                                       [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                         const std::string zeros(std::min<std::size_t>(length, 1 << 16), '\0');
                                         // Returning the write's result ends the answer once
                                         // writing to the client fails.
                                         return sink.write(zeros.data(), zeros.size());
                                       });
              return;
            }
            res.set_content(r.body, r.type);
          });
        }) {}

  void set(const std::string& path, Route r) {
    std::lock_guard l(mutex_);
    routes_[path] = std::move(r);
  }
  // Shorthand that keeps the JSON content type and has no hook.
  void set(const std::string& path, std::string body, int status = 200) { set(path, Route{status, std::move(body)}); }
  void remove(const std::string& path) {
    std::lock_guard l(mutex_);
    routes_.erase(path);
  }
  // Returns a copy, so the caller reads it without holding the lock.
  std::vector<std::string> asked() const {
    std::lock_guard l(mutex_);
    return asked_;
  }
  std::size_t asked_count(const std::string& path) const {
    std::lock_guard l(mutex_);
    return static_cast<std::size_t>(std::count(asked_.begin(), asked_.end(), path));
  }
  void clear_asked() {
    std::lock_guard l(mutex_);
    asked_.clear();
  }
  // The server's root URL, which the fixture exports as the catalog base.
  std::string base() const { return server_.url(""); }
  HttpServer& server() { return server_; }

 private:
  // Mutable so the const readers can lock it.
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> asked_;
  HttpServer server_;  // last: it stops before the routes go
};

struct CatalogFixture : ControllerFixture {
  Mirror mirror;
  // Declared after mirror because members are built in declaration order, so the server's address
  // already exists when the variable is set.
  ScopedEnv base{"ZELV_CATALOG_BASE", mirror.base()};
  std::unique_ptr<controller::Dispatcher> d;

  CatalogFixture() {
    // The tests compare exact toast and error texts in this language.
    i18n::set_lang("ru");
    // The lambda returns ctl at each call rather than capturing it once.
    d = std::make_unique<controller::Dispatcher>(controller::build_method_table(), [this] { return ctl; });
  }
  // Waits for background jobs before the dispatcher, the environment variable and the mirror are
  // destroyed.
  ~CatalogFixture() { ctl->jobs().join_all(); }

  // A failed call records a test failure and returns a null value so the test can go on.
  // flush_host makes the call's host output visible to toasts() and payloads().
  json::Value call(std::string_view method, json::Value args = json::Value::array()) {
    auto answer = d->api_task(method, std::move(args));
    EXPECT_TRUE(answer.has_value()) << method << ": " << (answer ? "" : answer.error());
    ctl->flush_host();
    return answer ? *answer : json::Value();
  }
  // The text of every toast of the given kind, in the order they were sent.
  std::vector<json::Value> toasts(std::string_view kind) {
    ctl->flush_host();
    std::vector<json::Value> out;
    for (auto& t : host->payloads("toast"))
      if (t["kind"] == kind) out.push_back(t["text"]);
    return out;
  }
  // A copy of the library state, taken while the state lock is held.
  library::State state() { return ctl->lock_state()->library.state; }
};

}  // namespace zelv::test

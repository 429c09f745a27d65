/*
 * Wraps an `AppHost` so that each call becomes an `Item` pushed onto a deque under the mutex. The
 * thread started by the constructor runs `run`, which takes one item at a time and calls the inner
 * host with the lock released. `pushed_` and `delivered_` count items going in and out; `flush`
 * waits until `delivered_` reaches the `pushed_` it saw when called. The destructor sets
 * `stopping_` and joins, but `run` only leaves once the queue is empty.
 */
#include "controller/runtime/queued_host.hpp"

#include <cstdio>
#include <exception>

namespace zelv::controller {

QueuedHost::QueuedHost(std::shared_ptr<AppHost> inner) : inner_(std::move(inner)) {
  thread_ = std::thread([this] { run(); });
}

QueuedHost::~QueuedHost() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void QueuedHost::push(Item item) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(item));
    ++pushed_;
  }
  cv_.notify_all();
}

void QueuedHost::emit(std::string_view event, json::Value payload) {
  push({Kind::Emit, std::string(event), {}, std::move(payload)});
}

void QueuedHost::emit_text(std::string_view event, std::string json_text) {
  push({Kind::EmitText, std::string(event), std::move(json_text), {}});
}

void QueuedHost::notify(std::string_view title, std::string_view body) {
  push({Kind::Notify, std::string(title), std::string(body), {}});
}

void QueuedHost::open_url(std::string_view url) { push({Kind::OpenUrl, std::string(url), {}, {}}); }

void QueuedHost::flush() {
  // The emitter thread waiting for its own deliveries would never wake.
  if (std::this_thread::get_id() == thread_.get_id()) return;
  std::unique_lock lock(mutex_);
  const auto target = pushed_;
  cv_.wait(lock, [&] { return delivered_ >= target; });
}

void QueuedHost::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything delivered
    Item item = std::move(queue_.front());
    queue_.pop_front();
    // With the lock released, pushes and flushes from other threads go on while the host call
    // runs.
    lock.unlock();
    if (inner_) {
      try {
        switch (item.kind) {
          case Kind::Emit: inner_->emit(item.a, std::move(item.payload)); break;
          case Kind::EmitText: inner_->emit_text(item.a, std::move(item.b)); break;
          case Kind::Notify: inner_->notify(item.a, item.b); break;
          case Kind::OpenUrl: inner_->open_url(item.a); break;
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "host: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "host: unknown failure\n");
      }
    }
    lock.lock();
    // The item is counted even when `inner_` is null or the call threw, so a `flush` waiting for
    // it still returns.
    ++delivered_;
    cv_.notify_all();
  }
}

}  // namespace zelv::controller

/*
 * Records each emit, notify and open_url call under one mutex. Only emit also waits on the
 * condition variable while the host is held, and it signals after each event. wait_until sleeps on
 * that same variable, so it rechecks its predicate whenever an event lands.
 */
#include "support/fake_host.hpp"

namespace zelv::test {

void FakeHost::emit(std::string_view event, json::Value payload) {
  std::unique_lock lock(mutex_);
  // Blocks here until release clears held_; notify and open_url never wait on it.
  cv_.wait(lock, [&] { return !held_; });
  events_.push_back({std::string(event), std::move(payload)});
  cv_.notify_all();
}

void FakeHost::notify(std::string_view title, std::string_view body) {
  std::lock_guard lock(mutex_);
  notifications_.emplace_back(std::string(title), std::string(body));
}

void FakeHost::open_url(std::string_view url) {
  std::lock_guard lock(mutex_);
  urls_.emplace_back(url);
}

std::vector<FakeHost::Event> FakeHost::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<json::Value> FakeHost::payloads(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<json::Value> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e.payload);
  return out;
}

std::size_t FakeHost::count(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& e : events_) n += e.name == name;
  return n;
}

std::vector<std::pair<std::string, std::string>> FakeHost::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::vector<std::string> FakeHost::urls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

void FakeHost::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
  notifications_.clear();
  urls_.clear();
}

// On time-out this returns the predicate's last answer, which is false.
bool FakeHost::wait_until(const std::function<bool(const std::vector<Event>&)>& pred,
                          std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return pred(events_); });
}

void FakeHost::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

// Wakes blocked emit calls after the lock is dropped, so they can take it at once; waiting
// wait_until calls wake too and recheck.
void FakeHost::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  cv_.notify_all();
}

}  // namespace zelv::test

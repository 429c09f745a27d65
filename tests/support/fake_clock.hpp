#pragma once
// A monotonic clock the test moves by hand, for the controller's deadlines.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "controller/runtime/deadline_types.hpp"

namespace zelv::test {

class FakeClock {
 public:
  controller::TimePoint now() const {
    return controller::TimePoint(std::chrono::milliseconds(ms_.load(std::memory_order_acquire)));
  }
  // A time `ms` after the clock's zero.
  static controller::TimePoint at(std::int64_t ms) { return controller::TimePoint(std::chrono::milliseconds(ms)); }
  void set(std::int64_t ms) { ms_.store(ms, std::memory_order_release); }
  void advance(std::int64_t ms) { ms_.fetch_add(ms, std::memory_order_acq_rel); }
  std::int64_t ms() const { return ms_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::int64_t> ms_{1000};
};

}  // namespace zelv::test

#pragma once
// Setting the three deadlines and firing them. Every edit moves the sync deadline 250 ms ahead
// (a burst of edits gives one sync); the first view request sets the view deadline 16 ms ahead and
// later requests never postpone it (a burst of requests gives one view).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "controller/runtime/deadline_types.hpp"

namespace zelv::controller {

class ControllerState;

inline constexpr std::int64_t kEditSyncDelayMs = 250;
inline constexpr std::int64_t kViewDelayMs = 16;
inline constexpr std::chrono::milliseconds kSchedulerInterval{20};

// Marks the change pending (under the state lock), then, under the deadline lock, sets the sync
// deadline to now + delay with its flags, replacing any earlier deadline and flags. The caller
// must not hold the state lock.
void schedule_sync(ControllerState& ctl, std::int64_t delay_ms, bool notify, bool pass_through, bool retry = false);
// Whether a sync deadline is set (a sync is on its way).
bool sync_scheduled(ControllerState& ctl);
// Sets the health-check deadline to now + delay, replacing any earlier one.
void schedule_health_check(ControllerState& ctl, std::int64_t delay_ms);
// Sets the view deadline to now + 16 ms unless one is pending already.
void request_view(ControllerState& ctl);
// What an edit of the library asks for once it has released the state lock: the sync 250 ms ahead
// (no notification, pass-through on) and a view. The editing handlers ask for both also when
// nothing changed; only a toggle passes whether it changed something.
void after_edit(ControllerState& ctl, bool changed = true);

// The deadlines that fired at one look at the clock.
struct DueDeadlines {
  std::optional<SyncDeadline> sync;
  bool health = false;
  bool view = false;
};

// Under the deadline lock, takes and clears every deadline not later than `now` (in the order
// sync, health check, view).
DueDeadlines take_due_deadlines(ControllerState& ctl, TimePoint now);

// One pass of the scheduler: takes the due deadlines and runs their actions. A due sync starts a
// job thread that holds the action lock while the sync runs; a due health check starts a job
// thread; a due view is built on the calling thread and emitted as "view". Returns what fired.
DueDeadlines run_due_deadlines(const std::shared_ptr<ControllerState>& ctl, TimePoint now);

// The scheduler thread: every 20 ms until the controller's shutdown flag is set, one pass of
// run_due_deadlines at the controller's clock.
class Scheduler {
 public:
  explicit Scheduler(std::shared_ptr<ControllerState> ctl);
  // Sets the shutdown flag and stops (see stop()).
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Sets the controller's shutdown flag, waits for the thread and for the jobs it started.
  void stop();

 private:
  std::shared_ptr<ControllerState> ctl_;
  std::thread thread_;
};

}  // namespace zelv::controller

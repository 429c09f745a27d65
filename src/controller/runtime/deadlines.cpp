/*
 * Sets one-shot deadlines and fires them from a scheduler thread that looks at the clock every
 * kSchedulerInterval. Setting a deadline only writes a time point under the deadline lock.
 * run_due_deadlines takes the due ones under that lock, then runs the sync and the health check on
 * job threads and builds the view on the scheduler thread, with no lock held. Scheduler::stop sets
 * the shutdown flag, joins its thread, then joins the jobs that thread started.
 */
#include "controller/runtime/deadlines.hpp"

#include <cstdio>
#include <exception>

#include "controller/runtime/controller_state.hpp"

namespace zelv::controller {

void schedule_sync(ControllerState& ctl, std::int64_t delay_ms, bool notify, bool pass_through, bool retry) {
  {
    // The state lock is released at the end of this block before the deadline lock is taken, so
    // the two are never held together.
    auto s = ctl.lock_state();
    s->status.pending = true;
  }
  // With the clock at T and a 250 ms delay the deadline becomes T+250 ms; another edit at T+100 ms
  // moves it to T+350 ms.
  const TimePoint at = ctl.now() + std::chrono::milliseconds(delay_ms);
  auto d = ctl.deadlines.lock();
  d->sync = SyncDeadline{at, notify, pass_through, retry};
}

bool sync_scheduled(ControllerState& ctl) { return ctl.deadlines.lock()->sync.has_value(); }

void schedule_health_check(ControllerState& ctl, std::int64_t delay_ms) {
  const TimePoint at = ctl.now() + std::chrono::milliseconds(delay_ms);
  auto d = ctl.deadlines.lock();
  d->health = at;
}

void request_view(ControllerState& ctl) {
  const TimePoint at = ctl.now() + std::chrono::milliseconds(kViewDelayMs);
  auto d = ctl.deadlines.lock();
  // Keeps the earliest deadline: a request at T sets T+16 ms, and one at T+10 ms leaves it there.
  if (!d->view) d->view = at;
}

void after_edit(ControllerState& ctl, bool changed) {
  if (changed) schedule_sync(ctl, kEditSyncDelayMs, false, true);
  request_view(ctl);
}

DueDeadlines take_due_deadlines(ControllerState& ctl, TimePoint now) {
  DueDeadlines due;
  auto d = ctl.deadlines.lock();
  // A deadline exactly equal to `now` counts as due.
  if (d->sync && d->sync->at <= now) {
    due.sync = d->sync;
    d->sync.reset();
  }
  if (d->health && *d->health <= now) {
    due.health = true;
    d->health.reset();
  }
  if (d->view && *d->view <= now) {
    due.view = true;
    d->view.reset();
  }
  return due;
}

DueDeadlines run_due_deadlines(const std::shared_ptr<ControllerState>& ctl, TimePoint now) {
  DueDeadlines due = take_due_deadlines(*ctl, now);
  if (!due.sync && !due.health && !due.view) return due;
  // The actions are copied out of their lock, so none of the calls below runs under it.
  DeadlineActions actions = ctl->deadline_actions();
  if (due.sync && actions.sync) {
    // The job holds the shared pointer, which keeps the controller alive until the sync ends.
    ctl->jobs().spawn([ctl, sync = std::move(actions.sync), flags = *due.sync] {
      // Blocks until the action lock is free, so a running user action or sync delays this one.
      auto action = ctl->lock_action();
      // Syncs run one at a time under the action lock, so the flag belongs to this one.
      ctl->lock_state()->upkeep.sync_is_retry = flags.retry;
      sync(*ctl, flags.notify, flags.pass_through);
    });
  }
  if (due.health && actions.health_check) {
    ctl->jobs().spawn([ctl, check = std::move(actions.health_check)] { check(*ctl); });
  }
  if (due.view && actions.view_text) {
    // A failure here must not end the scheduler; the next request builds the view again.
    try {
      ctl->host().emit_text("view", actions.view_text(*ctl));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "view: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "view: unknown failure\n");
    }
  }
  return due;
}

Scheduler::Scheduler(std::shared_ptr<ControllerState> ctl) : ctl_(std::move(ctl)) {
  thread_ = std::thread([ctl = ctl_] {
    while (!ctl->wait_for_shutdown(kSchedulerInterval)) run_due_deadlines(ctl, ctl->now());
  });
}

Scheduler::~Scheduler() { stop(); }

void Scheduler::stop() {
  ctl_->request_shutdown();
  if (thread_.joinable()) thread_.join();
  // Jobs are joined after the thread, so no further pass can spawn a job once this join has
  // started.
  ctl_->jobs().join_all();
}

}  // namespace zelv::controller

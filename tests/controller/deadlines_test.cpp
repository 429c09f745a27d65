/*
 * Tests how sync, health-check and view deadlines are set, replaced and fired. Most tests move a
 * FakeClock by hand and poll take_due_deadlines, which only reports and clears what is due. Others
 * call run_due_deadlines, which hands due deadlines to the plugged-in DeadlineActions: the sync
 * runs on a job thread under the action lock. One test runs a real Scheduler thread, and one
 * checks that a sync falling due during another waits for it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "controller/runtime/deadlines.hpp"
#include "fixture.hpp"

using namespace zelv;
using namespace zelv::controller;
using zelv::test::ControllerFixture;
using zelv::test::FakeClock;

namespace {

// at_ms is always recorded as 0 here; only the flags are compared.
struct SyncRecord {
  std::int64_t at_ms;
  bool notify;
  bool pass_through;
};

// Runs the scheduler's passes every 20 ms of fake time from the clock's current time up to `until`.
std::vector<std::pair<std::int64_t, DueDeadlines>> run_until(ControllerFixture& f, std::int64_t until) {
  std::vector<std::pair<std::int64_t, DueDeadlines>> fired;
  // The clock moves before each poll, so the first poll is 20 ms after the start, and the loop
  // stops at the first step at or past `until`.
  while (f.clock.ms() < until) {
    f.clock.advance(20);
    auto due = take_due_deadlines(*f.ctl, f.clock.now());
    if (due.sync || due.health || due.view) fired.emplace_back(f.clock.ms(), due);
  }
  return fired;
}

// Edits come at 0, 100, 200, 300 and 400 ms, and each one moves the waiting sync to its own time
// plus the edit delay, which these expectations put at 250 ms.
TEST(Deadlines, BurstOfEditsGivesOneSyncAfterTheLast) {
  ControllerFixture f;
  f.clock.set(0);
  std::vector<std::pair<std::int64_t, DueDeadlines>> fired;
  for (int edit = 0; edit < 5; ++edit) {
    schedule_sync(*f.ctl, kEditSyncDelayMs, false, true);
    // Five edits 100 ms apart, the scheduler polling every 20 ms in between.
    for (int step = 0; step < 5; ++step) {
      f.clock.advance(20);
      auto due = take_due_deadlines(*f.ctl, f.clock.now());
      if (due.sync) fired.emplace_back(f.clock.ms(), due);
    }
  }
  // No poll comes 250 ms after an edit before the next edit arrives, so nothing fires during the
  // burst.
  EXPECT_TRUE(fired.empty());
  auto rest = run_until(f, 2000);
  ASSERT_EQ(rest.size(), 1u);
  // The fifth edit came at 400 ms: the sync fires at the first poll at or after 650 ms.
  EXPECT_EQ(rest[0].first, 660);
  EXPECT_FALSE(rest[0].second.sync->notify);
  EXPECT_TRUE(rest[0].second.sync->pass_through);
  // The pending flag stays set because take_due_deadlines only reports the sync; nothing ran it to
  // clear the flag.
  EXPECT_TRUE(f.ctl->lock_state()->status.pending);
}

TEST(Deadlines, LaterEditReplacesTheFlagsOfAWaitingSync) {
  ControllerFixture f;
  f.clock.set(0);
  // This sync would be due at once, with notify set.
  schedule_sync(*f.ctl, 0, true, true);  // the game exited
  schedule_sync(*f.ctl, kEditSyncDelayMs, false, true);
  auto fired = run_until(f, 1000);
  ASSERT_EQ(fired.size(), 1u);
  // The later call replaced both the deadline and the flags: it fires at the first poll past 250,
  // with notify off.
  EXPECT_EQ(fired[0].first, 260);
  EXPECT_FALSE(fired[0].second.sync->notify);
}

// Unlike the sync, a waiting view deadline is kept, so repeated requests cannot delay the view
// indefinitely.
TEST(Deadlines, ViewDeadlineIsNeverPostponed) {
  ControllerFixture f;
  f.clock.set(0);
  request_view(*f.ctl);
  f.clock.set(5);
  request_view(*f.ctl);
  f.clock.set(10);
  request_view(*f.ctl);
  EXPECT_FALSE(take_due_deadlines(*f.ctl, FakeClock::at(15)).view);
  // It is due by 16 but not at 15, so it still counts from the request at 0; requests at 5 and 10
  // would have moved it later.
  EXPECT_TRUE(take_due_deadlines(*f.ctl, FakeClock::at(16)).view);
  // One-shot: cleared when it fired; the next request sets a new one.
  EXPECT_FALSE(take_due_deadlines(*f.ctl, FakeClock::at(100)).view);
  f.clock.set(100);
  request_view(*f.ctl);
  EXPECT_FALSE(take_due_deadlines(*f.ctl, FakeClock::at(115)).view);
  EXPECT_TRUE(take_due_deadlines(*f.ctl, FakeClock::at(116)).view);
}

// The later call wins even though it is sooner, and the 6000 ms check never fires as well.
TEST(Deadlines, HealthCheckIsReplacedNotKept) {
  ControllerFixture f;
  f.clock.set(0);
  schedule_health_check(*f.ctl, 6000);
  schedule_health_check(*f.ctl, 1000);
  auto fired = run_until(f, 10000);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].first, 1000);
  EXPECT_TRUE(fired[0].second.health);
}

TEST(Deadlines, DueActionsRunWhereTheyBelong) {
  ControllerFixture f;
  f.clock.set(0);
  std::mutex m;
  std::vector<SyncRecord> syncs;
  std::atomic<int> health{0};
  std::atomic<bool> lock_was_taken{false};
  std::atomic<bool> sync_on_own_thread{false};
  const auto scheduler_thread = std::this_thread::get_id();

  DeadlineActions actions;
  actions.sync = [&](ControllerState& ctl, bool notify, bool pass) {
    // The thread running this test plays the scheduler here, and its id was captured before the
    // actions were set.
    sync_on_own_thread = std::this_thread::get_id() != scheduler_thread;
    // The sync holds the action lock: another thread cannot take it meanwhile.
    std::thread probe([&] { lock_was_taken = ctl.try_lock_action().owns_lock(); });
    probe.join();
    std::lock_guard l(m);
    syncs.push_back({0, notify, pass});
  };
  actions.health_check = [&](ControllerState&) { ++health; };
  actions.view_text = [](ControllerState& ctl) { return json::dump_compact(json::Value{{"version", ctl.version}}); };
  f.ctl->set_deadline_actions(actions);

  schedule_sync(*f.ctl, 0, true, false);
  schedule_health_check(*f.ctl, 0);
  request_view(*f.ctl);
  // At 100 ms, all three deadlines are past.
  auto due = run_due_deadlines(f.ctl, FakeClock::at(100));
  EXPECT_TRUE(due.sync && due.health && due.view);
  // The sync runs on a job thread, so the job must be joined before reading `syncs`, and the host
  // must be flushed before reading the views.
  f.ctl->jobs().join_all();
  f.ctl->flush_host();

  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_TRUE(syncs[0].notify);
  EXPECT_FALSE(syncs[0].pass_through);
  EXPECT_TRUE(sync_on_own_thread);
  EXPECT_FALSE(lock_was_taken);
  EXPECT_EQ(health, 1);
  auto views = f.host->payloads("view");
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0]["version"], "2.2.2");

  // Fired deadlines are cleared: a second pass runs nothing.
  due = run_due_deadlines(f.ctl, FakeClock::at(200));
  EXPECT_FALSE(due.sync || due.health || due.view);
}

// With no actions plugged in, due deadlines are still reported and cleared, but no view is sent.
TEST(Deadlines, UnpluggedActionsJustClear) {
  ControllerFixture f;
  f.clock.set(0);
  schedule_sync(*f.ctl, 0, false, true);
  request_view(*f.ctl);
  auto due = run_due_deadlines(f.ctl, FakeClock::at(50));
  EXPECT_TRUE(due.sync && due.view);
  f.ctl->flush_host();
  EXPECT_EQ(f.host->count("view"), 0u);
  EXPECT_FALSE(take_due_deadlines(*f.ctl, FakeClock::at(100)).sync);
}

TEST(Deadlines, SchedulerThreadFiresOnTheRealClock) {
  zelv::test::TempDir dir;
  auto host = std::make_shared<zelv::test::FakeHost>();
  // The real clock is used here, so this test polls instead of stepping the clock.
  auto ctl = make_controller(zelv::test::empty_library(dir.path()), host, "1");
  std::atomic<int> syncs{0};
  std::atomic<int> views{0};
  DeadlineActions actions;
  actions.sync = [&](ControllerState&, bool, bool) { ++syncs; };
  actions.view_text = [&](ControllerState&) {
    ++views;
    return std::string("{}");
  };
  ctl->set_deadline_actions(actions);
  Scheduler scheduler(ctl);
  // Three quick pairs of requests must collapse into a single sync and a single view.
  for (int i = 0; i < 3; ++i) {
    schedule_sync(*ctl, 30, false, true);
    request_view(*ctl);
  }
  ASSERT_TRUE(host->wait_until([](const auto& events) { return !events.empty(); }));
  // The wait for the sync is capped at 200 × 5 ms, about one second.
  for (int i = 0; i < 200 && syncs == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  scheduler.stop();
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(views, 1);
  // Stopping the scheduler also puts the controller into shutdown.
  EXPECT_TRUE(ctl->shutting_down());
}

TEST(Deadlines, SyncDueDuringASyncRunsAfterIt) {
  ControllerFixture f;
  f.clock.set(0);
  std::mutex m;
  std::condition_variable cv;
  bool first_started = false;
  bool release_first = false;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<bool> order;  // the notify flag of each sync, in the order they ran
  DeadlineActions actions;
  actions.sync = [&](ControllerState&, bool notify, bool) {
    // `inside` counts the syncs running at the same moment, so any value above 1 records an
    // overlap.
    if (++inside > 1) ++overlaps;
    {
      std::unique_lock l(m);
      order.push_back(notify);
      // Only the first sync blocks, until the test releases it.
      if (order.size() == 1) {
        first_started = true;
        cv.notify_all();
        cv.wait(l, [&] { return release_first; });
      }
    }
    --inside;
  };
  f.ctl->set_deadline_actions(actions);

  schedule_sync(*f.ctl, 0, true, true);
  // The clock is still at 0, so the 0 ms sync is due at 20.
  run_due_deadlines(f.ctl, FakeClock::at(20));
  {
    std::unique_lock l(m);
    cv.wait(l, [&] { return first_started; });
  }
  // An edit while the first sync runs: its deadline fires and its thread waits for the action lock.
  schedule_sync(*f.ctl, kEditSyncDelayMs, false, true);
  // The second deadline is reported due while the first sync still holds the action lock; its job
  // must wait rather than run alongside.
  EXPECT_TRUE(run_due_deadlines(f.ctl, FakeClock::at(20 + kEditSyncDelayMs)).sync);
  {
    std::lock_guard l(m);
    release_first = true;
  }
  cv.notify_all();
  // Both sync jobs are waited for before the order is checked.
  f.ctl->jobs().join_all();
  EXPECT_EQ(order, (std::vector<bool>{true, false}));
  EXPECT_EQ(overlaps, 0);
}

TEST(Deadlines, StatusPendingIsSetBySchedulingASync) {
  ControllerFixture f;
  EXPECT_FALSE(f.ctl->lock_state()->status.pending);
  // Scheduling alone sets pending, even with a zero delay and nothing run.
  schedule_sync(*f.ctl, 0, false, false);
  EXPECT_TRUE(f.ctl->lock_state()->status.pending);
}

}  // namespace

/*
 * Checks that the controller stays consistent under concurrent requests. A temporary data folder
 * with eight mods is loaded, and six threads each send 100 randomly chosen requests through the
 * dispatcher while a Scheduler thread runs the due deadlines. The requests are toggles, undo,
 * cancellable jobs, task cancels, history reads and language queries. After the threads join and
 * the scheduler stops, it checks several things: state.json and a reload match memory, the history
 * stays bounded, the order is a permutation of the mods, each profile's enabled list follows that
 * order, and no task remains.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/library/history.hpp"
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "core/library/state_file.hpp"
#include "i18n/i18n.hpp"
#include "support/fake_host.hpp"
#include "support/library_fixtures.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

// Mods with an odd index get the "huds" category and even ones "other".
constexpr int kMods = 8;

// An editing handler as the mod actions write them: the undo step, the change, then the sync, the
// view and the toast outside the state lock.
json::Value test_toggle(const Call& c) {
  const std::string id = arg_string(c.args, 0);
  const bool on = arg_bool(c.args, 1);
  // The action lock is taken first and lives until return, so the sync, view and toast calls below
  // still run under it after the state lock is released.
  auto action = c.ctl.lock_action();
  auto s = c.ctl.lock_state();
  const auto* mod = library::mod_by_id(s->library, id);
  // Not reached in the test below, because every id it sends comes from the written state.
  if (!mod) return json::Value{{"error", "Мод не найден"}};
  library::push_history(s->library, i18n::tr(on ? "Включён «{0}»" : "Выключен «{0}»", {mod->name}));
  auto change = library::set_enabled(s->library, id, on);
  // The state lock is released before scheduling, because scheduling a sync marks status.pending
  // in the locked state.
  s.unlock();
  schedule_sync(c.ctl, kEditSyncDelayMs, false, true);
  request_view(c.ctl);
  // A failed change is reported only as an error toast; the handler's answer is still an empty
  // object.
  if (!change) emit_toast(c.ctl.host(), change.error(), "error");
  return json::Value::object();
}

// A job with a task that the page may cancel.
json::Value test_job(const Call& c) {
  // The task stays listed only while this scope lives, which is what lets the test end with an
  // empty task list.
  TaskScope task(c.ctl, "job");
  // Progress 0, 1 and 2 of 3 is reported, stopping at the first check that sees a cancel.
  for (std::uint64_t i = 0; i < 3 && !task.cancelled(); ++i) task_progress(c.ctl, task.id(), i, 3);
  return nullptr;
}

TEST(Concurrency, ManyRequestsFromSeveralThreadsLeaveAConsistentState) {
  test::TempDir dir;
  std::vector<std::string> ids;
  {
    auto state = library::default_state();
    for (int i = 0; i < kMods; ++i) {
      ids.push_back(test::mod_id(i));
      state.mods.insert_or_assign(ids.back(),
                                  test::store_mod(ids.back(), "Mod " + std::to_string(i), i % 2 ? "huds" : "other"));
      state.order.push_back(ids.back());
    }
    test::write_data_dir(dir.path(), state);
  }
  auto host = std::make_shared<test::FakeHost>();
  auto ctl = new_controller(dir.path(), host, "2.2.2");

  // Stand-ins for the sync step and the view builder, taking the locks the way those do.
  DeadlineActions actions;
  // The first lock scope flags the sync, and the lock is then dropped and retaken, so other
  // threads can observe syncing=true between the two steps.
  actions.sync = [](ControllerState& c, bool, bool) {
    {
      auto s = c.lock_state();
      s->status.syncing = true;
    }
    auto s = c.lock_state();
    library::save_state(s->library);
    s->status.syncing = false;
    s->status.pending = false;
  };
  // The task list is serialised while the state lock is held, so building the view also exercises
  // taking the task list under that lock.
  actions.view_text = [](ControllerState& c) {
    auto s = c.lock_state();
    json::Value v = json::Value::object();
    v["order"] = s->library.state.order;
    v["tasks"] = tasks_to_json(c);
    v["history"] = library::history_list(s->library);
    return json::dump_compact(v);
  };
  ctl->set_deadline_actions(actions);

  auto table = build_method_table();
  table.add("testToggle", test_toggle);
  table.add("testJob", test_job);
  // The dispatcher resolves the controller through this callback on every call.
  Dispatcher d(std::move(table), [&] { return ctl; });
  Scheduler scheduler(ctl);

  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      // Each thread gets its own fixed seed, for example 1 for thread 0 and 7920 for thread 1, so
      // runs are repeatable.
      std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 1);
      for (int i = 0; i < 100; ++i) {
        json::Value args = json::Value::array();
        std::string method;
        // Out of eight cases, three give a toggle, and one each give undo, job, cancel and
        // history; the last picks i18n or languages.
        switch (rng() % 8) {
          case 0:
          case 1:
          case 2:
            method = "testToggle";
            args = json::Value::array({ids[rng() % ids.size()], rng() % 2 == 0});
            break;
          case 3: {
            method = "undo";
            auto list = d.api_task("historyList", json::Value::array());
            // Half the time, undo gets the id of an entry that another thread may already have
            // removed, so undoing a stale id must still answer.
            if (list && !list->empty() && rng() % 2) args.push_back((*list)[rng() % list->size()]["id"]);
            break;
          }
          case 4: method = "testJob"; break;
          case 5: {
            method = "cancelTask";
            auto tasks = ctl->tasks.get();
            // "t0" is sent when no task is running, so cancelling an unknown id must also succeed.
            args.push_back(tasks.empty() ? std::string("t0") : tasks.front().id);
            break;
          }
          case 6: method = "historyList"; break;
          default: method = rng() % 2 ? "i18n" : "languages"; break;
        }
        // Only an answer without a value counts as a failure; error objects returned as values do
        // not.
        if (!d.api_task(method, std::move(args))) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  scheduler.stop();
  // Queued host events are delivered first, so the payload checks below see every event.
  ctl->flush_host();
  EXPECT_EQ(failures, 0);

  auto s = ctl->lock_state();
  const auto& state = s->library.state;
  // state.json holds exactly what memory holds, and reads back to it.
  EXPECT_EQ(test::read_file(dir / "state.json"), library::state_to_text(state));
  auto reloaded = library::load(dir.path());
  EXPECT_EQ(reloaded.state, state);
  EXPECT_EQ(reloaded.history, s->library.history);
  // However many edits were made, the undo history keeps at most 40 entries.
  EXPECT_LE(s->library.history.size(), 40u);
  // Every mod is ordered once; every enabled list is the order filtered; no task is left behind.
  EXPECT_EQ(std::set<std::string>(state.order.begin(), state.order.end()),
            std::set<std::string>(ids.begin(), ids.end()));
  // The set comparison alone would pass duplicates; the equal size rules them out.
  EXPECT_EQ(state.order.size(), ids.size());
  for (const auto& p : state.profiles) {
    std::vector<std::string> filtered;
    for (const auto& id : state.order)
      if (std::find(p.enabled.begin(), p.enabled.end(), id) != p.enabled.end()) filtered.push_back(id);
    // The enabled list must be exactly the order filtered by membership, so it cannot hold ids
    // outside the order and must follow the order's sequence.
    EXPECT_EQ(p.enabled, filtered) << p.id;
  }
  EXPECT_TRUE(ctl->tasks.get().empty());
  auto lists = host->payloads("tasks");
  ASSERT_FALSE(lists.empty());
  // The last task list sent to the page must be empty, not merely the one held in memory.
  EXPECT_EQ(lists.back(), json::Value::array());
  EXPECT_GT(host->count("view"), 0u);
}

}  // namespace

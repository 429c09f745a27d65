/*
 * Runs tick_cycle over a fake game install one cycle at a time, on a hand-moved millisecond clock,
 * with TickDeps stubs for the process check, the exit roll and the news check, and reads back the
 * DeadlineSet each cycle requested. Before each cycle the helper clears the controller's
 * deadlines, so what a test reads is only what that one cycle asked for. Some tests swap in the
 * program's real exit roll or deadline actions and then drive run_due_deadlines and the job pool
 * by hand. Others add other threads, a throwing dependency, or a TickLoop that is stopped at once.
 */
#include "controller/wiring/tick.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "controller/wiring/deadline_wiring.hpp"
#include "controller/runtime/deadlines.hpp"
#include "core/deploy/mount_folder.hpp"
#include "core/gameinfo/gameinfo.hpp"
#include "core/language/language.hpp"
#include "core/library/operations.hpp"
#include "features/game_fingerprint.hpp"
#include "support/fake_steam.hpp"
#include "support/game_fixture.hpp"
#include "support/library_store.hpp"

namespace zelv::controller {
namespace {
namespace fs = std::filesystem;

// A controller over a fake game, and one tick cycle at a time on a hand-moved wall clock.
struct TickRun {
  // The fake game and its controller, started in the constructor with the given library state.
  test::GameFixture f;
  // The wall clock that deps.now_ms returns; only cycle() or a test's own code moves it.
  std::int64_t now = 1'700'000'000'000;
  // What the game_running stub answers on its next call.
  bool running = false;
  // Counts exit_roll calls; the stub stands in for the program's randomizer.
  int rolls = 0;
  int news_checks = 0;
  TickDeps deps;

  // The dependency lambdas capture `this`, so a copy of a TickRun would still read and write the
  // original's fields.
  explicit TickRun(const library::State& state = library::default_state(), const test::FakeGameOptions& game = {})
      : f(game) {
    f.start(state);
    deps.now_ms = [this] { return now; };
    deps.game_running = [this] { return running; };
    deps.exit_roll = [this](ControllerState&) { ++rolls; };
    deps.start_news_check = [this](const std::shared_ptr<ControllerState>&) { ++news_checks; };
  }

  // A cycle `ms` after the last one, the deadlines forgotten before it so its own requests show.
  DeadlineSet cycle(std::int64_t ms = 3000) {
    // Each cycle moves the clock first, so the controller sees a 3 s step by default, like the
    // real loop.
    now += ms;
    // Clearing before the tick leaves only the requests this one cycle made in the returned set.
    f.ctl->deadlines.set({});
    tick_cycle(f.ctl, deps);
    return f.ctl->deadlines.get();
  }
  // Marks changes as waiting for the game to close, written under the state lock.
  void set_pending(bool pending) { f.ctl->lock_state()->status.pending = pending; }
};

// One mod "m1", placed in the order and enabled in the active profile, for tests that need an
// enabled mod.
library::State state_with_enabled_mod() {
  library::State s = library::default_state();
  s.mods.insert_or_assign("m1", test::store_mod("m1", "One"));
  s.order.push_back("m1");
  for (auto& p : s.profiles)
    if (p.id == s.activeProfile) p.enabled.push_back("m1");
  return s;
}

TEST(Tick, GameExitAppliesWaitingChangesWithTheNotification) {
  struct Case {
    bool before;
    bool after;
    bool pending;
    bool sync;
  };
  const Case cases[] = {
      {true, false, true, true},    // the exit with waiting changes
      {true, false, false, false},  // nothing waits
      {true, true, true, false},    // still running
      {false, false, true, false},  // started and exited between two looks: no exit seen
  };
  // Each case gets a fresh run: the first cycle records `before` as the previous look, and the
  // second looks again at `after`.
  for (const auto& c : cases) {
    TickRun run;
    run.running = c.before;
    run.cycle();
    run.set_pending(c.pending);
    run.running = c.after;
    const auto d = run.cycle();
    // The message prints the case's flags when the sync presence is wrong.
    ASSERT_EQ(d.sync.has_value(), c.sync) << c.before << c.after << c.pending;
    if (c.sync) {
      EXPECT_TRUE(d.sync->notify);
      EXPECT_TRUE(d.sync->pass_through);
    }
    // A roll happens only on a running-to-stopped change, and a third cycle with nothing changed
    // adds none.
    EXPECT_EQ(run.rolls, c.before && !c.after ? 1 : 0);
    run.cycle();
    EXPECT_EQ(run.rolls, c.before && !c.after ? 1 : 0);  // the exit is seen once
  }
}

TEST(Tick, WaitingChangesReachTheGameWithTheNotification) {
  TickRun run;
  run.running = true;
  run.cycle();
  run.set_pending(true);
  run.running = false;
  run.cycle();
  // From here the program's real deadline actions run the sync, not just the request.
  run.f.ctl->set_deadline_actions(program_deadline_actions());
  {
    auto d = run.f.ctl->deadlines.lock();
    // Sets the sync by hand, due now, with both flags on as the exit cycle requests it.
    d->sync = SyncDeadline{Clock::now(), true, true};
  }
  // One second ahead makes the sync due. Joining the jobs and flushing the host then lets its
  // notification reach the fake host.
  run_due_deadlines(run.f.ctl, Clock::now() + std::chrono::seconds(1));
  run.f.ctl->jobs().join_all();
  run.f.ctl->flush_host();
  const auto notes = run.f.host->notifications();
  // On failure the status error, if any, explains why no notification came.
  ASSERT_EQ(notes.size(), 1u) << run.f.ctl->lock_state()->status.error.value_or("");
  EXPECT_EQ(notes[0].first, "Изменения применены");
  EXPECT_EQ(notes[0].second, "Dota закрыта — моды обновлены, можно запускать.");
  EXPECT_FALSE(run.f.ctl->lock_state()->status.pending);
}

TEST(Tick, ExitRollsTheRandomizerOnlyOutsideTheBuiltInProfile) {
  struct Case {
    bool enabled;
    const char* profile;
    bool rolled;
  };
  // Rolls only with the randomizer on and the "main" profile active, never in "clean" or with it
  // off.
  const Case cases[] = {{true, "main", true}, {true, "clean", false}, {false, "main", false}};
  for (const auto& c : cases) {
    library::State state = state_with_enabled_mod();
    state.random = library::RandomState{};
    state.random->enabled = c.enabled;
    state.random->groups = {"other"};
    state.activeProfile = c.profile;
    TickRun run(state);
    // The program's real exit roll, so upkeep.randomizer_rolled shows whether the randomizer
    // actually ran.
    run.deps.exit_roll = program_tick_deps().exit_roll;
    run.running = true;
    run.cycle();
    run.running = false;
    run.cycle();
    EXPECT_EQ(run.f.ctl->lock_state()->upkeep.randomizer_rolled, c.rolled) << c.profile;
  }
}

TEST(Tick, GameinfoMountIsRepairedOnlyWhenAllowed) {
  struct Case {
    const char* name;
    bool auto_repair;
    bool with_mod;
    bool running;
    const char* mount;
    bool repaired;
  };
  const Case cases[] = {
      {"all conditions", true, true, false, "gameinfo", true},
      {"autoRepair off", false, true, false, "gameinfo", false},
      {"no mod enabled", true, false, false, "gameinfo", false},
      {"game running", true, true, true, "gameinfo", false},
      {"language mount", true, true, false, "language", false},
  };
  for (const auto& c : cases) {
    library::State state = c.with_mod ? state_with_enabled_mod() : library::default_state();
    state.settings.mount = c.mount;
    state.settings.autoRepair = c.auto_repair;
    TickRun run(state);
    run.running = c.running;
    run.cycle();
    // After one cycle, reads the gameinfo file back and checks whether the "dota_123" folder is
    // mounted in its text.
    std::ifstream in(gameinfo::gameinfo_path(run.f.game()));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(gameinfo::is_mounted_text(text, "dota_123"), c.repaired) << c.name;
    if (c.repaired) {
      // The repair is seen as the patched status on the following cycle.
      run.cycle();
      EXPECT_TRUE(run.f.ctl->lock_state()->status.patched) << c.name;
    }
  }
}

// Replaces the game's dota/pak01_dir.vpk (a game update) so its signature changes.
void update_game_texts(const fs::path& game) {
  // Appending changes the file's size, and moving its time forward a full hour keeps a coarse
  // timestamp granularity from hiding the change.
  const fs::path pak = game / "dota" / "pak01_dir.vpk";
  fs::create_directories(pak.parent_path());
  std::ofstream(pak, std::ios::app) << "update";
  fs::last_write_time(pak, fs::last_write_time(pak) + std::chrono::hours(1));
}

// One text replacement whose built signature equals the given game's current one, so no resync is
// due until that game changes.
library::State state_with_replacement(const fs::path& game) {
  library::State s = library::default_state();
  s.texts.emplace();
  s.texts->items.push_back(library::TextItem{"dota", "DOTA_Key", "Mine", "Orig"});
  s.texts->built.emplace();
  s.texts->built->sig = language::game_texts_sig(game);
  return s;
}

TEST(Tick, OneGameUpdateGivesOneTextSync) {
  test::GameFixture probe;
  TickRun run(state_with_replacement(probe.game()));
  // The probe fixture is a different install, so the signature is taken again from this run's own
  // game.
  run.f.ctl->lock_state()->library.state.texts->built->sig = language::game_texts_sig(run.f.game());
  EXPECT_FALSE(run.cycle().sync);
  update_game_texts(run.f.game());
  const auto d = run.cycle();
  ASSERT_TRUE(d.sync);
  // A text sync after a game update goes through without a notification.
  EXPECT_FALSE(d.sync->notify);
  EXPECT_TRUE(d.sync->pass_through);
  // The rebuild records the new signature; nothing more is requested.
  run.f.ctl->lock_state()->library.state.texts->built->sig = language::game_texts_sig(run.f.game());
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(run.cycle().sync) << i;
}

TEST(Tick, FailingTextResyncsBackOff) {
  test::FakeGameOptions game;
  TickRun run(library::default_state(), game);
  {
    auto st = run.f.ctl->lock_state();
    st->library.state = state_with_replacement(run.f.game());
  }
  update_game_texts(run.f.game());
  // The syncs keep failing: the signature stays behind the game's.
  std::vector<std::int64_t> at;
  std::vector<bool> retry;
  const std::int64_t start = run.now;
  for (int i = 0; i < 40; ++i) {
    const auto d = run.cycle();
    if (d.sync) {
      at.push_back((run.now - start) / 1000);
      retry.push_back(d.sync->retry);
    }
  }
  // The first request comes on the first cycle, then the waits double: 3, 6, 12, 24, 48. The next,
  // at 192 s, falls past the 40 cycles (120 s).
  EXPECT_EQ(at, (std::vector<std::int64_t>{3, 6, 12, 24, 48, 96}));
  EXPECT_EQ(retry, (std::vector<bool>{false, true, true, true, true, true}));

  // The game's texts match again: the next change starts from the first wait.
  run.f.ctl->lock_state()->library.state.texts->built->sig = language::game_texts_sig(run.f.game());
  // This matching cycle resets the backoff.
  run.cycle();
  update_game_texts(run.f.game());
  // The new change syncs at once with retry off. The next cycle, 3 s later, is the first retry,
  // and the one after falls inside the 6 s wait.
  auto d = run.cycle();
  ASSERT_TRUE(d.sync);
  EXPECT_FALSE(d.sync->retry);
  d = run.cycle();
  ASSERT_TRUE(d.sync);
  EXPECT_TRUE(d.sync->retry);
  EXPECT_FALSE(run.cycle().sync);
}

TEST(Tick, EnglishFixIsRebuiltAfterAGameUpdate) {
  library::State state = library::default_state();
  state.englishFix = library::EnglishFix{};
  TickRun run(state);
  // The fix counts as built for the game as it is now.
  run.f.ctl->lock_state()->library.state.englishFix->sig = language::game_texts_sig(run.f.game());
  EXPECT_FALSE(run.cycle().sync);
  update_game_texts(run.f.game());
  run.running = true;
  EXPECT_FALSE(run.cycle().sync);  // never while the game runs
  run.running = false;
  EXPECT_TRUE(run.cycle().sync);
  // Only in the language mount with the game in English.
  run.f.ctl->lock_state()->library.state.settings.gameLang = "german";
  // Ten minutes is longer than any backoff wait, so only the language rule can hold the rebuild
  // back.
  EXPECT_FALSE(run.cycle(10 * 60'000).sync);
}

TEST(Tick, GameFingerprintChangeGivesOneHealthCheck) {
  library::State state = library::default_state();
  TickRun run(state);
  const std::string fp = features::game_fingerprint(run.f.game());
  // The recorded fingerprint matches the game, so no check is due until the game changes.
  run.f.ctl->lock_state()->library.state.health = library::HealthState{fp, {}, 1};
  EXPECT_FALSE(run.cycle().health);
  update_game_texts(run.f.game());
  // At most every 15 s: the first cycle after the check 15 s ago.
  std::vector<bool> checks;
  // Eight 3 s cycles span 24 s, enough for only one check at a 15 s limit.
  for (int i = 0; i < 8; ++i) checks.push_back(run.cycle().health.has_value());
  EXPECT_EQ(std::count(checks.begin(), checks.end(), true), 1);
  // The cycle that requested the check also records its time.
  const std::int64_t checked = run.f.ctl->lock_state()->upkeep.fingerprint_checked_at_ms;
  EXPECT_GT(checked, 0);
  // The check records the new fingerprint; nothing further is requested.
  run.f.ctl->lock_state()->library.state.health->sig = features::game_fingerprint(run.f.game());
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(run.cycle().health) << i;
}

TEST(Tick, NewsIsCheckedFirstThenEveryHalfHour) {
  TickRun run;
  run.cycle();
  EXPECT_EQ(run.news_checks, 1);
  // Together with the first cycle, exactly kNewsCheckMs has passed after these two steps. One more
  // millisecond is needed, so the interval is strictly exceeded.
  run.cycle(kNewsCheckMs - 3000);
  EXPECT_EQ(run.news_checks, 1);
  run.cycle(3000);  // exactly 30 minutes: not yet
  EXPECT_EQ(run.news_checks, 1);
  run.cycle(1);
  EXPECT_EQ(run.news_checks, 2);
}

TEST(Tick, ViewOnlyWhenTheStatusChanged) {
  TickRun run;
  // The first cycle sets the status that later cycles are compared against.
  run.cycle();
  EXPECT_FALSE(run.cycle().view);
  run.running = true;
  EXPECT_TRUE(run.cycle().view);
  EXPECT_FALSE(run.cycle().view);
}

TEST(Tick, FailureInACycleIsReportedAndTheNextCycleRuns) {
  TickRun run;
  bool fail = true;
  // Throws on the first cycle only; the second answers that the game runs.
  run.deps.game_running = [&] {
    if (fail) throw std::runtime_error("process list");
    return true;
  };
  testing::internal::CaptureStderr();
  run.cycle();
  // tick_cycle catches the exception and writes this one line to stderr instead of letting it
  // escape.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tick panicked\n");
  fail = false;
  run.cycle();
  // The next cycle runs normally and stores the running state.
  EXPECT_TRUE(run.f.ctl->lock_state()->status.running);
}

TEST(Tick, LoopStopsOnShutdown) {
  TickRun run;
  std::atomic<int> cycles{0};
  run.deps.game_running = [&] {
    ++cycles;
    return false;
  };
  // The loop is stopped right after construction; the counter shows that no cycle reached the
  // process check.
  TickLoop loop(run.f.ctl, run.deps);
  loop.stop();
  EXPECT_TRUE(run.f.ctl->shutting_down());
  EXPECT_EQ(cycles.load(), 0);
}

}  // namespace
}  // namespace zelv::controller

namespace zelv::controller {
namespace {

TEST(Tick, RepeatedResyncFailureIsToldOnce) {
  TickRun run(state_with_enabled_mod());
  // Real deadline actions, so syncs really deploy and fail.
  run.f.ctl->set_deadline_actions(program_deadline_actions());
  // The mods folder cannot be made: a file stands in its place.
  std::string folder;
  {
    auto st = run.f.ctl->lock_state();
    folder = deploy::mount_folder_name(st->library.state);
  }
  // A plain file under the mount folder's name makes creating that folder fail on every sync.
  std::ofstream(run.f.game() / folder) << "in the way";

  // Schedules one sync with the given retry flag, runs due deadlines one second ahead, waits for
  // its job, and returns the toast count so far.
  auto sync_once = [&](bool retry) {
    schedule_sync(*run.f.ctl, 0, false, true, retry);
    run_due_deadlines(run.f.ctl, Clock::now() + std::chrono::seconds(1));
    run.f.ctl->jobs().join_all();
    return run.f.toasts().size();
  };
  // The first failure is shown as a toast and stored as the status error.
  EXPECT_EQ(sync_once(false), 1u);
  ASSERT_TRUE(run.f.ctl->lock_state()->status.error);
  EXPECT_EQ(sync_once(true), 1u);   // the same failure again: the status shows it already
  EXPECT_EQ(sync_once(false), 2u);  // a sync the user caused tells it
}

}  // namespace
}  // namespace zelv::controller

namespace zelv::controller {
namespace {

// The tick, the scheduler's passes with real syncs, and requests of the page all at once (for the
// thread checker): the status ends consistent.
TEST(Tick, CyclesRaceWithRequestsAndSyncs) {
  library::State state = state_with_enabled_mod();
  state.settings.mount = "gameinfo";
  TickRun run(state);
  run.f.ctl->set_deadline_actions(program_deadline_actions());
  // Thirty ticks on their own thread. Only this thread moves `now` and calls deps.now_ms.
  std::thread tick([&] {
    for (int i = 0; i < 30; ++i) {
      run.now += 3000;
      tick_cycle(run.f.ctl, run.deps);
    }
  });
  std::thread scheduler([&] {
    // An hour ahead makes every scheduled deadline due on each pass.
    for (int i = 0; i < 30; ++i) run_due_deadlines(run.f.ctl, Clock::now() + std::chrono::hours(1));
  });
  for (int i = 0; i < 30; ++i) {
    // The page side alternates toggling m1 and switching autoRepair, which schedules syncs and
    // repairs.
    run.f.call("toggle", json::Value::array({"m1", i % 2 == 0}));
    run.f.call("updateSettings", json::Value::array({json::Value{{"autoRepair", i % 3 != 0}}}));
  }
  tick.join();
  scheduler.join();
  // After the threads end, jobs are drained, any deadlines left are run, and jobs are drained
  // again, so the last change gets its sync.
  run.f.ctl->jobs().join_all();
  run_due_deadlines(run.f.ctl, Clock::now() + std::chrono::hours(1));
  run.f.ctl->jobs().join_all();
  auto st = run.f.ctl->lock_state();
  // Ends with no sync in progress and nothing waiting; the error, if any, is printed.
  EXPECT_FALSE(st->status.syncing);
  EXPECT_FALSE(st->status.pending) << st->status.error.value_or("");
}

}  // namespace
}  // namespace zelv::controller

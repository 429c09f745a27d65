#include "controller/wiring/startup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "controller/runtime/controller_state.hpp"
#include "core/backup/snapshots.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/load.hpp"
#include "support/game_fixture.hpp"
#include "support/library_store.hpp"
#include "support/scoped_env.hpp"

namespace zelv::controller {
namespace {
namespace fs = std::filesystem;

struct StartupRun {
  test::GameFixture f;
  test::ScopedEnv steam{"ZELV_STEAM_DIR", f.steam().dir().string()};
  int loops = 0;
  int catalog = 0;
  int update_loops = 0;
  StartupHooks hooks;

  explicit StartupRun(const library::State& state = library::default_state()) {
    f.start(state, /*with_game=*/false);
    f.ctl->lock_state()->upkeep.drive_scanned_at_ms = fsutil::now_ms();  // this machine's disks stay out
    hooks.game_running = [] { return false; };
    hooks.now = [] { return std::chrono::system_clock::now(); };
    hooks.start_loops = [this] { ++loops; };
    hooks.start_catalog_refresh = [this](const std::shared_ptr<ControllerState>&) { ++catalog; };
    hooks.start_update_loop = [this] { ++update_loops; };
  }
  void run() { startup_worker(f.ctl, hooks); }
};

TEST(Startup, FindsTheGameStartsTheLoopsAndSetsTheDeadlines) {
  StartupRun run;
  run.run();
  {
    auto st = run.f.ctl->lock_state();
    EXPECT_TRUE(st->status.found);
    EXPECT_EQ(st->status.gameDir, run.f.game().string());
    EXPECT_TRUE(st->library.state.migrated);  // the game's mods were looked for once
    EXPECT_GT(st->upkeep.launch_checked_at_ms, 0);
    EXPECT_EQ(st->status.mount, "language");
  }
  EXPECT_EQ(run.loops, 1);
  EXPECT_EQ(run.catalog, 1);
  // Today's copy of the state (by the UTC date), once.
  EXPECT_TRUE(fs::exists(run.f.data() / "backups" / backup::snapshot_name(run.hooks.now())));
  const DeadlineSet d = run.f.ctl->deadlines.get();
  ASSERT_TRUE(d.sync);
  EXPECT_FALSE(d.sync->notify);
  EXPECT_FALSE(d.sync->pass_through);  // the first apply re-mounts only with autoRepair on
  ASSERT_TRUE(d.health);
  EXPECT_GE(*d.health - d.sync->at, std::chrono::milliseconds(kFirstHealthCheckMs));
  EXPECT_TRUE(d.view);
}

TEST(Startup, SeenVersionIsFilledInOnce) {
  struct Case {
    std::optional<std::string> stored;
    bool fresh;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, true, "2.2.2"},  // a first start has nothing new to show
      {std::nullopt, false, "1.4.0"},
      {"2.0.0", false, "2.0.0"},
  };
  for (const auto& c : cases) {
    library::State state = library::default_state();
    state.seenVersion = c.stored;
    StartupRun run(state);
    run.f.ctl->lock_state()->library.fresh = c.fresh;
    run.run();
    EXPECT_EQ(run.f.ctl->lock_state()->library.state.seenVersion, c.expected);
    EXPECT_EQ(test::saved_state(run.f.data()).seenVersion, c.expected);
  }
}

TEST(Startup, UpdateLoopOnlyOutsideTestAndScreenshotRuns) {
  struct Case {
    std::optional<std::string> e2e;
    std::optional<std::string> screenshot;
    int loops;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1},
      {"", std::nullopt, 0},  // set, even empty
      {std::nullopt, "", 0},
      {"1", "tour", 0},
  };
  for (const auto& c : cases) {
    test::ScopedEnv e2e("ZELV_E2E", c.e2e);
    test::ScopedEnv screenshot("ZELV_SCREENSHOT", c.screenshot);
    StartupRun run;
    run.run();
    EXPECT_EQ(run.update_loops, c.loops);
  }
}

TEST(Startup, AutostartEntryFollowsTheSetting) {
  test::TempDir config;
  test::ScopedEnv config_var("XDG_CONFIG_HOME", config.path().string());
  const fs::path entry = config.path() / "autostart" / "zelvora.desktop";
  for (bool on : {true, false}) {
    library::State state = library::default_state();
    state.settings.autostart = on;
    StartupRun run(state);
    run.f.ctl->install.set(json::Value{{"packaged", true}, {"installed", true}, {"exe", "/opt/zelvora/zelvora"}});
    run.run();
    EXPECT_EQ(fs::exists(entry), on);
  }
}

}  // namespace
}  // namespace zelv::controller

#include "controller/wiring/startup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "controller/game/mounts.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "core/backup/snapshots.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/load.hpp"
#include "core/library/state_file.hpp"
#include "features/cleanup_game.hpp"
#include "i18n/i18n.hpp"
#include "support/game_fixture.hpp"
#include "support/generated_mods.hpp"
#include "support/library_store.hpp"
#include "support/placed_game.hpp"
#include "support/scoped_env.hpp"
#include "support/vpk_builder.hpp"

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

  // `lay_out` writes the data folder (and the game) itself instead of `state`.
  explicit StartupRun(const library::State& state = library::default_state(),
                      const std::function<void(test::GameFixture&)>& lay_out = {}) {
    if (lay_out)
      lay_out(f);
    else
      test::write_data_dir(f.data(), state);
    f.resume(/*with_game=*/false);
    f.ctl->lock_state()->upkeep.drive_scanned_at_ms = fsutil::now_ms();  // this machine's disks stay out
    hooks.game_running = [] { return false; };
    hooks.now = [] { return std::chrono::system_clock::now(); };
    hooks.start_loops = [this] { ++loops; };
    hooks.start_catalog_refresh = [this](const std::shared_ptr<ControllerState>&) { ++catalog; };
    hooks.start_update_loop = [this] { ++update_loops; };
  }
  void run() { startup_worker(f.ctl, hooks); }
  // The start's first sync as the scheduler runs it, to its end.
  void first_sync() {
    const auto d = f.ctl->deadlines.get();
    ASSERT_TRUE(d.sync);
    run_due_deadlines(f.ctl, d.sync->at);
    f.ctl->jobs().join_all();
  }
  // The program ends and starts again on the same data folder.
  void restart() {
    f.ctl->request_shutdown();
    f.ctl->jobs().join_all();
    f.ctl->flush_host();
    f.ctl.reset();
    f.resume(/*with_game=*/false);
    f.ctl->lock_state()->upkeep.drive_scanned_at_ms = fsutil::now_ms();
  }
  fs::path todays_copy() const { return f.data() / "backups" / backup::snapshot_name(hooks.now()); }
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
  const DeadlineSet d = run.f.ctl->deadlines.get();
  ASSERT_TRUE(d.sync);
  EXPECT_FALSE(d.sync->notify);
  EXPECT_FALSE(d.sync->pass_through);  // the first apply re-mounts only with autoRepair on
  ASSERT_TRUE(d.health);
  EXPECT_GE(*d.health - d.sync->at, std::chrono::milliseconds(kFirstHealthCheckMs));
  EXPECT_TRUE(d.view);
  // Today's copy of the state (by the UTC date), once the first sync has ended.
  run.first_sync();
  EXPECT_TRUE(fs::exists(run.todays_copy()));
}

// The day's copy holds what the start's first sync placed: it is made once that sync has ended,
// however it ended.
TEST(Startup, TheDaysCopyIsMadeOnceTheFirstSyncHasEnded) {
  struct Case {
    const char* what;
    std::function<void(StartupRun&)> before_sync;
    bool applied;
  };
  const Case cases[] = {
      {"applied", [](StartupRun&) {}, true},
      {"left pending while the game runs", [](StartupRun& run) { run.f.set_running(true); }, false},
      {"failed",
       [](StartupRun& run) {
         // The mount folder cannot be made: a file stands in its place.
         const auto dir = mods_dir_locked(*run.f.ctl);
         ASSERT_TRUE(dir);
         fs::remove_all(*dir);
         test::write_file(*dir, "not a folder");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartupRun run;
    {
      auto st = run.f.ctl->lock_state();
      test::add_generated_mods(st->library, 1);
    }
    run.run();
    c.before_sync(run);
    EXPECT_FALSE(fs::exists(run.todays_copy())) << "not while the sync is still to run";

    run.first_sync();
    const auto copy = library::read_state(test::read_file(run.todays_copy()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(test::read_file(run.todays_copy()), test::read_file(run.f.data() / "state.json"));
    EXPECT_EQ(copy->state.deployed.has_value(), c.applied);
    if (c.applied) {
      EXPECT_EQ(copy->state.deployed->files.begin()->second.modId, "gen_0000");
    }
    EXPECT_EQ(run.f.ctl->lock_state()->status.pending, !c.applied);
  }
}

// A start that fell back to the defaults marks its day: no start of that day copies the empty
// library over the copies of earlier days; the next day copies again.
TEST(Startup, AfterAStartFromTheDefaultsNoStartThatDayCopiesTheLibrary) {
  const auto day = std::chrono::sys_days{std::chrono::year{2025} / 3 / 20} + std::chrono::hours(12);
  StartupRun run(library::default_state(), [](test::GameFixture& f) {
    test::write_file(f.data() / "backups" / "state-2025-03-19.json", "{\"mods\": null}");  // no copy reads
    test::write_file(f.data() / "state.json", "{\"v\": 1,}");
  });
  run.hooks.now = [day] { return day; };
  ASSERT_TRUE(run.f.ctl->lock_state()->library.recovery);
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    if (start) {
      run.restart();
      ASSERT_FALSE(run.f.ctl->lock_state()->library.recovery) << "the defaults were saved";
    }
    run.run();
    run.first_sync();
    EXPECT_EQ(backup::snapshot_names(run.f.data() / "backups"), (std::vector<std::string>{"state-2025-03-19.json"}));
  }

  run.restart();
  run.hooks.now = [day] { return day + std::chrono::days(1); };
  run.run();
  run.first_sync();
  EXPECT_EQ(backup::snapshot_names(run.f.data() / "backups"),
            (std::vector<std::string>{"state-2025-03-19.json", "state-2025-03-21.json"}));
  EXPECT_EQ(test::names_in(run.f.data() / "backups"),
            (std::vector<std::string>{"state-2025-03-19.json", "state-2025-03-21.json"}))
      << "the mark of the earlier day is gone";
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

// A package the import takes: what adoption would make a mod of.
std::string package(const std::string& tag) {
  return test::VpkBuilder().add("materials/" + tag + ".vmt", "content of " + tag).dir_bytes();
}

std::vector<std::filesystem::path> broken_copies(const fs::path& data) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(data))
    if (e.path().filename().string().starts_with("state.json.broken-")) out.push_back(e.path());
  return out;
}

constexpr const char* kDamaged = "{\"v\": 1, \"mods\": {},}";  // one stray comma

TEST(Startup, ADamagedStateComesBackFromTheDailyCopyWithWhatWasPlaced) {
  i18n::set_lang("ru");
  library::State state = library::default_state();
  StartupRun run(state, [&](test::GameFixture& f) {
    for (const char* id : {"m_placed1", "m_placed2"}) {
      state.mods.insert_or_assign(id, test::store_mod(id, id));
      state.order.push_back(id);
      state.profiles[0].enabled.push_back(id);
    }
    test::Placement placement;
    placement.addon_texts = true;
    test::place_by_hand(f.game(), f.data() / "library", state, placement);
    // Packages the import would take, had the adoption looked at them.
    for (const char* pak : {"pak02_dir.vpk", "pak03_dir.vpk"})
      test::write_file(f.game() / "dota_123" / pak, package(pak));
    state.migrated = true;
    test::write_data_dir(f.data(), state);
    backup::make_daily_copy(f.data(), std::chrono::sys_days{std::chrono::year{2025} / 3 / 14});
    test::write_file(f.data() / "state.json", kDamaged);
  });
  run.run();

  const library::State restored = run.f.ctl->lock_state()->library.state;
  EXPECT_EQ(restored.mods, state.mods) << "nothing adopted";
  EXPECT_EQ(restored.order, state.order);
  EXPECT_EQ(restored.profiles, state.profiles);
  EXPECT_EQ(restored.deployed, state.deployed);
  EXPECT_EQ(restored.addonTexts, state.addonTexts);
  EXPECT_EQ(restored.englishFix, state.englishFix);
  EXPECT_EQ(test::saved_state(run.f.data()), restored);
  // Today's copy is of the library as it came back, once the start's sync placed it.
  run.first_sync();
  const auto today = library::read_state(test::read_file(run.todays_copy()));
  ASSERT_TRUE(today);
  EXPECT_EQ(today->state.mods, state.mods);
  EXPECT_EQ(test::read_file(run.todays_copy()), test::read_file(run.f.data() / "state.json"));

  const auto kept = broken_copies(run.f.data());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::read_file(kept[0]), kDamaged);
  EXPECT_EQ(take_state_notice(*run.f.ctl), "Файл " + (run.f.data() / "state.json").string() +
                                               " повреждён и не читается. Он сохранён как " + kept[0].string() +
                                               ". Библиотека восстановлена из резервной копии за 2025-03-14.");
  EXPECT_EQ(take_state_notice(*run.f.ctl), std::nullopt) << "told once";

  // Taking the program out of the game finds the add-on texts it placed.
  ASSERT_TRUE(features::cleanup_game(*run.f.ctl).ok());
  EXPECT_FALSE(fs::exists(run.f.game() / "dota_dutch_addons" / "resource" / "localization" / "dota_dutch.txt"));
}

TEST(Startup, ADamagedStateWithoutACopyStartsEmptyAndTakesNotTheProgramsOwnPackages) {
  i18n::set_lang("ru");
  StartupRun run(library::default_state(), [](test::GameFixture& f) {
    // What an earlier run placed: a library mod's package and the English-text package, copied into
    // the mount folder. The state naming them is lost, and no daily copy was made yet.
    const std::string mod = package("mod"), fix = package("english");
    test::write_file(f.data() / "library" / "m_one" / "u0_dir.vpk", mod);
    test::write_file(f.data() / "english-fix" / "texts_dir.vpk", fix);
    test::write_file(f.game() / "dota_123" / "pak02_dir.vpk", mod);
    test::write_file(f.game() / "dota_123" / "pak03_dir.vpk", fix);
    test::write_file(f.data() / "state.json", kDamaged);
  });
  run.run();
  run.first_sync();

  {
    auto st = run.f.ctl->lock_state();
    EXPECT_TRUE(st->library.state.mods.empty()) << "the program's own packages are not taken as mods";
    EXPECT_TRUE(st->library.state.migrated);
  }
  EXPECT_TRUE(fs::exists(run.f.data() / "library" / "m_one" / "u0_dir.vpk"));
  EXPECT_TRUE(backup::snapshot_names(run.f.data() / "backups").empty()) << "no copy of an emptied library";
  const auto kept = broken_copies(run.f.data());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(take_state_notice(*run.f.ctl), "Файл " + (run.f.data() / "state.json").string() +
                                               " повреждён и не читается. Он сохранён как " + kept[0].string() +
                                               ". Целой резервной копии нет — библиотека начата с нуля.");
}

}  // namespace
}  // namespace zelv::controller

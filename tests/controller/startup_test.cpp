#include "controller/wiring/startup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "controller/runtime/controller_state.hpp"
#include "core/backup/snapshots.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/load.hpp"
#include "core/library/state_file.hpp"
#include "features/cleanup_game.hpp"
#include "i18n/i18n.hpp"
#include "support/game_fixture.hpp"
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
  // Today's copy is of the library as it came back.
  const auto today =
      library::read_state(test::read_file(run.f.data() / "backups" / backup::snapshot_name(run.hooks.now())));
  ASSERT_TRUE(today);
  EXPECT_EQ(today->state.mods, state.mods);
  EXPECT_EQ(today->state.deployed, state.deployed);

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

  {
    auto st = run.f.ctl->lock_state();
    EXPECT_TRUE(st->library.state.mods.empty()) << "the program's own packages are not taken as mods";
    EXPECT_TRUE(st->library.state.migrated);
  }
  EXPECT_TRUE(fs::exists(run.f.data() / "library" / "m_one" / "u0_dir.vpk"));
  EXPECT_TRUE(test::names_in(run.f.data() / "backups").empty()) << "no copy of an emptied library";
  const auto kept = broken_copies(run.f.data());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(take_state_notice(*run.f.ctl), "Файл " + (run.f.data() / "state.json").string() +
                                               " повреждён и не читается. Он сохранён как " + kept[0].string() +
                                               ". Целой резервной копии нет — библиотека начата с нуля.");
}

}  // namespace
}  // namespace zelv::controller

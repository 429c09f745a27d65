/*
 * Tests the game launch, both through the dispatcher's "launchDota" and by calling launch_game
 * with LaunchSteps whose sync or roll step is replaced. Each Launch test builds a fake game inside
 * a fake Steam, puts the library in place with start, and then checks four results: the Steam
 * launch options in a user's localconfig, the mod archive in the mount folder, the URLs handed to
 * the host, and the toasts. The cases cover refusals when there is no game folder, when the game
 * runs, when Steam names another language or when the gameinfo mount fails. They also cover
 * writing the option while Steam is closed, carrying it in the link while Steam runs, and the
 * randomizer roll that must run before the launch's own sync.
 */
#include "controller/game/launch.hpp"

#include <gtest/gtest.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/game/sync.hpp"
#include "core/library/operations.hpp"
#include "core/steamconfig/vdf_spans.hpp"
#include "support/game_fixture.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::controller {
namespace {
namespace fs = std::filesystem;
using test::localconfig_vdf;

using test::toast;

// Two library mods, both on in the main profile.
library::State two_mods(const char* mount = "language") {
  // Both ids go into the library order and into the first profile's enabled list in the same
  // order. The mount argument picks the mode under test: "language" places the mods in dota_dutch,
  // while "gameinfo" places them in dota_123 and edits gameinfo.gi.
  auto state = library::default_state();
  for (const auto& [id, name] : {std::pair{"m_one", "One"}, std::pair{"m_two", "Two"}}) {
    state.mods.insert_or_assign(id, test::store_mod(id, name));
    state.order.push_back(id);
    state.profiles[0].enabled.push_back(id);
  }
  state.settings.mount = mount;
  return state;
}

// The launch through the dispatcher on a fake game in a fake Steam (Steam's test mode: its running
// state is a marker file, nothing is ever started or stopped). The game language is English, so
// the carrier is dutch and the mods go to "dota_dutch".
class Launch : public ::testing::Test {
 protected:
  // A new fixture is built for each test, so markers, localconfig files and game folders never
  // carry over from one test to the next.
  test::GameFixture f{test::game_with_sample_texts()};

  // Reads the user's localconfig from disk each time, so the result is what was actually written,
  // not what the controller holds in memory.
  std::string options_of(std::string_view user) {
    return steamconfig::read_launch_options(test::read_file(f.steam().localconfig_path(user)));
  }
  // A mount folder counts as filled once its pak02_dir.vpk exists.
  bool placed(std::string_view folder) { return fs::exists(f.game() / folder / "pak02_dir.vpk"); }
  // An empty result means no sync is scheduled. The value is a copy, so comparing two reads shows
  // whether the deadline was moved.
  std::optional<SyncDeadline> sync_deadline() { return f.ctl->deadlines.get().sync; }
  // Host messages are queued, so they are flushed first to make the opened URLs visible to the
  // fake host.
  std::vector<std::string> urls() {
    f.ctl->flush_host();
    return f.host->urls();
  }
};

TEST_F(Launch, WithoutAGameFolderNothingSyncs) {
  // with_game=false leaves the game folder out. The launch then fails before anything is
  // scheduled, which is why pending stays false.
  f.start(two_mods(), /*with_game=*/false);
  EXPECT_EQ(f.call("launchDota"), (json::Value{{"ok", false}}));
  EXPECT_EQ(f.toasts(), std::vector{toast("Dota 2 не найдена — укажи папку в настройках", "error")});
  EXPECT_TRUE(urls().empty());
  EXPECT_FALSE(f.ctl->lock_state()->status.pending);
}

TEST_F(Launch, WhileTheGameRunsNothingIsTouched) {
  test::SimulatedSteam steam(f.steam());
  f.steam().add_user("100", localconfig_vdf(std::nullopt));
  f.start(two_mods());
  // The running marker is set after start, so the refusal comes from the launch's own check. No
  // mod is placed and the empty launch option is left as it was.
  f.set_running(true);

  EXPECT_EQ(f.call("launchDota"), (json::Value{{"ok", false}}));
  EXPECT_EQ(f.toasts(), std::vector{toast("Dota уже запущена", "info")});
  EXPECT_TRUE(f.ctl->lock_state()->status.running);
  EXPECT_TRUE(urls().empty());
  EXPECT_FALSE(placed("dota_dutch"));
  EXPECT_EQ(options_of("100"), "");
}

TEST_F(Launch, SteamClosedWithoutTheOptionGetsItWrittenQuietly) {
  test::SimulatedSteam steam(f.steam());
  // With Steam closed the option is written into localconfig, with "-language dutch" put in front
  // of the existing "-novid", and the plain rungameid link is opened.
  f.steam().add_user("100", localconfig_vdf("-novid"));
  f.start(two_mods());

  EXPECT_EQ(f.call("launchDota"), (json::Value{{"ok", true}}));
  EXPECT_EQ(options_of("100"), "-language dutch -novid");
  EXPECT_FALSE(steam.running());  // it was closed: not started
  EXPECT_TRUE(placed("dota_dutch"));
  EXPECT_EQ(urls(), std::vector<std::string>{"steam://rungameid/570"});
  // Quiet: the option's own success toast is not shown.
  EXPECT_EQ(f.toasts(), std::vector{toast("Запускаю Dota 2…", "success")});
  auto st = f.ctl->lock_state();
  EXPECT_TRUE(st->status.launch && st->status.launch->ok);
  EXPECT_FALSE(st->status.pending);
}

TEST_F(Launch, SteamRunningWithoutTheOptionStartsWithItInTheLink) {
  test::SimulatedSteam steam(f.steam(), /*running=*/true);
  f.steam().add_user("100", localconfig_vdf("-novid"));
  f.start(two_mods());

  EXPECT_EQ(f.call("launchDota"), (json::Value{{"ok", true}}));
  EXPECT_EQ(options_of("100"), "-novid");  // Steam would overwrite it: left alone
  EXPECT_TRUE(placed("dota_dutch"));
  // With Steam running the option travels in the link instead, percent-encoded: "-" becomes %2D
  // and the space becomes %20. The info toast asks the user to add it in Steam.
  EXPECT_EQ(urls(), std::vector<std::string>{"steam://run/570//%2Dlanguage%20dutch/"});
  EXPECT_EQ(f.toasts(),
            std::vector{toast("Запускаю с «-language dutch». Добавь этот параметр в Steam, чтобы моды работали и без "
                              "программы.",
                              "info")});
}

TEST_F(Launch, SteamNamingAnotherLanguageRefusesAndKeepsThePendingSync) {
  test::SimulatedSteam steam(f.steam(), /*running=*/true);
  f.steam().add_user("100", localconfig_vdf("-language russian"));
  f.start(two_mods());
  // The scheduled deadline is recorded so the test can check that the refused launch leaves it at
  // exactly the same time rather than dropping or moving it.
  schedule_sync(*f.ctl, kEditSyncDelayMs, false, true);  // an edit just before
  const auto scheduled = sync_deadline();

  // The extra needLaunchOption field in the answer marks this refusal apart from the others, which
  // return only ok:false.
  EXPECT_EQ(f.call("launchDota"), (json::Value{{"ok", false}, {"needLaunchOption", true}}));
  EXPECT_EQ(f.toasts(), std::vector{toast("В параметрах запуска Steam стоит «-language russian». Замени на "
                                          "«-language dutch» — иначе моды не загрузятся.",
                                          "error")});
  EXPECT_TRUE(urls().empty());
  EXPECT_FALSE(placed("dota_dutch"));
  EXPECT_EQ(options_of("100"), "-language russian");
  // The edit still reaches the game with the next sync.
  ASSERT_TRUE(sync_deadline());
  EXPECT_EQ(sync_deadline()->at, scheduled->at);
  auto st = f.ctl->lock_state();
  EXPECT_TRUE(st->status.pending);
  EXPECT_EQ(st->status.mount, "language");
  EXPECT_FALSE(st->status.connected);
}

TEST_F(Launch, GameinfoMountStartsOnceTheModsAreMounted) {
  // The gameinfo mount does not depend on Steam's launch option, so no SimulatedSteam or user is
  // set up here.
  f.start(two_mods("gameinfo"));
  EXPECT_EQ(f.call("launchDota"), (json::Value{{"ok", true}}));
  EXPECT_TRUE(placed("dota_123"));
  // The edited gameinfo.gi must name dota_123 as a Game search path, separated by a tab.
  EXPECT_NE(test::read_file(f.game() / "dota" / "gameinfo.gi").find("Game\tdota_123"), std::string::npos);
  EXPECT_EQ(urls(), std::vector<std::string>{"steam://rungameid/570"});
  EXPECT_EQ(f.toasts(), std::vector{toast("Запускаю Dota 2…", "success")});
}

TEST(LaunchGameinfo, AFailedMountStartsNothing) {
  // A gameinfo.gi without the game's own search path: the mods cannot be put above it.
  auto lines = test::default_search_paths();
  // Removing the entry at kGameLineIndex removes the game's own search-path line, so the sync
  // finds no place to put the mods above it.
  lines.erase(lines.begin() + test::kGameLineIndex);
  test::FakeGameOptions options;
  options.gameinfo = test::gameinfo_text(lines);
  test::GameFixture f(options);
  f.start(two_mods("gameinfo"));
  const std::string gameinfo = test::read_file(f.game() / "dota" / "gameinfo.gi");

  EXPECT_EQ(f.call("launchDota"), (json::Value{{"ok", false}}));
  // gameinfo.gi must be byte for byte what it was before the failed mount.
  EXPECT_EQ(test::read_file(f.game() / "dota" / "gameinfo.gi"), gameinfo);
  f.ctl->flush_host();
  EXPECT_TRUE(f.host->urls().empty());
  // The sync's own error is the only toast.
  auto toasts = f.toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]["kind"], "error");
  EXPECT_EQ(toasts[0]["text"], "Не нашёл строку «Game dota» в gameinfo.gi — формат файла изменился");
}

TEST(LaunchGameinfo, NotMountedAfterTheSyncStartsOnlyWithoutEnabledMods) {
  // The sync succeeds but gameinfo.gi does not mount the mods folder afterwards (a game update
  // racing the sync, say).
  for (const bool with_mods : {true, false}) {
    SCOPED_TRACE(with_mods);
    test::GameFixture f;
    auto state = two_mods("gameinfo");
    if (!with_mods) state.profiles[0].enabled.clear();
    f.start(state);
    LaunchSteps steps;
    // The stub reports success without touching gameinfo.gi, so the mods folder is never mounted.
    // With enabled mods the launch refuses; with none it has nothing to mount and starts the game.
    steps.sync = [](ControllerState&) { return true; };

    EXPECT_EQ(launch_game(*f.ctl, steps), (json::Value{{"ok", !with_mods}}));
    f.ctl->flush_host();
    if (with_mods) {
      EXPECT_TRUE(f.host->urls().empty());
      EXPECT_EQ(f.toasts(), std::vector{toast("Не получилось подключить моды — смотри «Настройки»", "error")});
    } else {
      EXPECT_EQ(f.host->urls(), std::vector<std::string>{"steam://rungameid/570"});
      EXPECT_EQ(f.toasts(), std::vector{toast("Запускаю Dota 2…", "success")});
    }
  }
}

// The randomizer's roll before a launch, with a stand-in roll that does what a roll does: it
// switches a mod and schedules the sync of an edit.
class LaunchRoll : public ::testing::Test {
 protected:
  // Held through a pointer so that the case loop in NoRollWhenOffInACleanProfileOrAfterTheExitRoll
  // can replace it with a new fixture for each case.
  std::unique_ptr<test::GameFixture> f = std::make_unique<test::GameFixture>();
  std::vector<std::string> log;

  library::State state(const char* mount, const std::string& profile, bool randomizer) {
    auto s = two_mods(mount);
    s.profiles[0].enabled = {"m_one"};
    s.activeProfile = profile;
    s.random = library::default_random_groups();
    s.random->enabled = randomizer;
    return s;
  }
  LaunchSteps steps() {
    LaunchSteps s;
    s.roll = [this](ControllerState& ctl) {
      log.push_back("roll");
      {
        auto st = ctl.lock_state();
        EXPECT_TRUE(library::set_enabled(st->library, "m_two", true));
      }
      schedule_sync(ctl, kEditSyncDelayMs, false, true);
    };
    s.sync = [this](ControllerState& ctl) {
      log.push_back("sync");
      // The roll scheduled a sync, so this check proves that the launch cleared that deadline
      // before running its own sync. The real run_sync then applies the roll.
      EXPECT_FALSE(ctl.deadlines.get().sync) << "no other sync may fire after the launch";
      return run_sync(ctl, false, true);
    };
    return s;
  }
  json::Value launch() { return launch_game(*f->ctl, steps()); }
};

TEST_F(LaunchRoll, RollsBeforeTheSyncWhichAppliesTheRoll) {
  f->start(state("gameinfo", "main", true));
  EXPECT_EQ(launch(), (json::Value{{"ok", true}}));
  EXPECT_EQ(log, (std::vector<std::string>{"roll", "sync"}));
  EXPECT_FALSE(f->ctl->deadlines.get().sync);
  // pak03_dir.vpk only appears when both enabled mods were placed, which means the sync ran after
  // the roll had switched m_two on.
  EXPECT_TRUE(fs::exists(f->game() / "dota_123" / "pak03_dir.vpk")) << "both mods placed";
  EXPECT_FALSE(f->ctl->lock_state()->status.pending);

  // The flag was cleared: the next launch rolls again.
  EXPECT_EQ(launch(), (json::Value{{"ok", true}}));
  // A second launch logs the pair again, so the rolled flag cannot have been left set by the first
  // launch.
  EXPECT_EQ(log, (std::vector<std::string>{"roll", "sync", "roll", "sync"}));
}

TEST_F(LaunchRoll, NoRollWhenOffInACleanProfileOrAfterTheExitRoll) {
  struct Case {
    const char* profile;
    bool randomizer;
    bool rolled_on_exit;
  };
  // The three cases are: randomizer off, the clean profile with the randomizer on, and a roll
  // already done on exit. In each case only the sync may run, and randomizer_rolled is expected to
  // be cleared afterwards.
  for (const Case c : {Case{"main", false, false}, Case{"clean", true, false}, Case{"main", true, true}}) {
    SCOPED_TRACE(std::string(c.profile) + (c.randomizer ? " on" : " off") + (c.rolled_on_exit ? " rolled" : ""));
    f = std::make_unique<test::GameFixture>();
    log.clear();
    f->start(state("gameinfo", c.profile, c.randomizer));
    // Set after start, so the flag is seen by the launch and not reset by the fixture's setup.
    f->ctl->lock_state()->upkeep.randomizer_rolled = c.rolled_on_exit;
    launch();
    EXPECT_EQ(log, std::vector<std::string>{"sync"});
    EXPECT_FALSE(f->ctl->lock_state()->upkeep.randomizer_rolled);
  }
}

TEST_F(LaunchRoll, ARefusedLaunchKeepsTheRollsSync) {
  test::SimulatedSteam steam(f->steam(), /*running=*/true);
  f->steam().add_user("100", localconfig_vdf("-language russian"));
  f->start(state("language", "main", true));

  // Steam names russian while dutch is needed, so the launch refuses after the roll and before the
  // sync. The roll's own scheduled sync must survive and the state stays pending.
  EXPECT_EQ(launch(), (json::Value{{"ok", false}, {"needLaunchOption", true}}));
  EXPECT_EQ(log, std::vector<std::string>{"roll"});
  EXPECT_TRUE(f->ctl->deadlines.get().sync) << "the roll's change waits for the next sync";
  EXPECT_TRUE(f->ctl->lock_state()->status.pending);
}

TEST_F(Launch, VerifyOpensSteamsCheck) {
  f.start(two_mods());
  // verifyGame returns null and opens Steam's validate link for game id 570.
  EXPECT_EQ(f.call("verifyGame"), json::Value());
  EXPECT_EQ(urls(), std::vector<std::string>{"steam://validate/570"});
  EXPECT_EQ(f.toasts(),
            std::vector{toast(
                "Steam проверит файлы Dota. Потом нажми «Проверить» в настройках — программа вернёт моды.", "info")});
}

}  // namespace
}  // namespace zelv::controller

#include "controller/game/game_dir.hpp"

#include <gtest/gtest.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/library/import.hpp"
#include "controller/wiring/method_table.hpp"
#include "controller/game/mounts.hpp"
#include "fixture.hpp"
#include "importer/import_support.hpp"
#include "support/fake_steam.hpp"
#include "support/library_store.hpp"

namespace zelv::controller {
namespace {
namespace fs = std::filesystem;

// A machine with a fake Steam whose second library holds the game, and controllers over fresh data
// folders (state.json absent until something saves it).
class ResolveGameDir : public ::testing::Test {
 protected:
  test::TempDir tmp;
  test::IsolatedSteamEnv env{tmp / "home"};
  test::FakeSteam steam{tmp / "disk"};
  fs::path game = steam.install_game(steam.make_library("Lib"));

  struct Run {
    test::TempDir data;
    std::shared_ptr<ControllerState> ctl;
  };
  std::unique_ptr<Run> controller(std::optional<std::string> setting = std::nullopt,
                                  std::optional<std::string> override_dir = std::nullopt) {
    auto run = std::make_unique<Run>();
    auto lib = test::empty_library(run->data.path());
    lib.state.settings.gameDir = std::move(setting);
    run->ctl = make_controller(std::move(lib), nullptr, "2.2.2", std::move(override_dir));
    return run;
  }
  static std::optional<std::string> status_dir(ControllerState& ctl) { return ctl.lock_state()->status.gameDir; }
  static bool found(ControllerState& ctl) { return ctl.lock_state()->status.found; }
  static bool saved(const Run& run) { return fs::exists(run.data / "state.json"); }
};

TEST_F(ResolveGameDir, FoundInTheSteamLibrariesIsStoredAndSaved) {
  test::ScopedEnv steam_var("ZELV_STEAM_DIR", steam.dir().string());
  steam.write_library_folders({steam.dir().string(), (tmp / "disk/missing").string(), (tmp / "disk/Lib").string()});
  auto run = controller("/no/such/folder");

  EXPECT_EQ(resolve_game_dir(*run->ctl), game);
  EXPECT_TRUE(found(*run->ctl));
  EXPECT_EQ(status_dir(*run->ctl), game.string());
  EXPECT_EQ(test::saved_state(run->data.path()).settings.gameDir, game.string());

  // The stored setting now validates as it is: nothing is written again.
  fs::remove(run->data / "state.json");
  EXPECT_EQ(resolve_game_dir(*run->ctl), game);
  EXPECT_FALSE(saved(*run));
}

// Under the override every feature works on the override's game, and a different folder stored in
// the settings is never read: the health check, the texts search, the adoption of the game's mods
// and the apply step's mount folder all name the same game.
TEST_F(ResolveGameDir, UnderTheOverrideEveryFeatureWorksOnTheOverridesGame) {
  test::ScopedEnv steam_var("ZELV_STEAM_DIR", steam.dir().string());
  steam.write_library_folders({(tmp / "disk/Lib").string()});
  test::FakeGameOptions with_texts;
  with_texts.pak01_files = test::sample_game_texts();
  const fs::path other = steam.install_game(steam.make_library("Other"), with_texts);
  test::write_file(other / "dota_dutch" / "pak02_dir.vpk", test::single_vpk({"materials/override.vmt"}, "o"));
  test::write_file(game / "dota_dutch" / "pak02_dir.vpk", test::single_vpk({"materials/stored.vmt"}, "s"));

  test::TempDir data;
  auto lib = test::empty_library(data.path());
  lib.state.settings.gameDir = game.string();  // stored earlier, and a different game
  auto host = std::make_shared<test::FakeHost>();
  auto ctl = make_controller(std::move(lib), host, "2.2.2", other.string());
  Dispatcher d{build_method_table(), [&] { return ctl; }};
  auto call = [&](std::string_view method, json::Value args = json::Value::array()) {
    auto answer = d.api_task(method, std::move(args));
    EXPECT_TRUE(answer.has_value()) << method;
    return answer ? *answer : json::Value();
  };

  EXPECT_EQ(resolve_game_dir(*ctl), other);
  EXPECT_EQ(mods_dir_locked(*ctl), other / "dota_dutch");
  EXPECT_NE(call("checkHealth"), json::Value()) << "the health check reads the override's game";
  const std::string search = call("textsSearch", json::Value::array({"Hello"})).dump();
  EXPECT_EQ(search.find("не найдена"), std::string::npos) << search;

  adopt_game_mods_once(*ctl);
  {
    auto st = ctl->lock_state();
    ASSERT_EQ(st->library.state.mods.size(), 1u);
    const std::string id = st->library.state.mods.begin()->first;
    const std::string paths = test::read_file(data / "library" / id / "paths.json");
    EXPECT_NE(paths.find("materials/override.vmt"), std::string::npos) << paths;
    EXPECT_EQ(st->library.state.settings.gameDir, game.string()) << "the override is never stored";
  }
  ctl->request_shutdown();
  ctl->jobs().join_all();
  ctl->flush_host();
}

TEST_F(ResolveGameDir, PickedFolderOfTheInstallationIsStoredAsTheGameFolder) {
  auto run = controller(game.parent_path().string());
  EXPECT_EQ(resolve_game_dir(*run->ctl), game);
  EXPECT_EQ(run->ctl->lock_state()->library.state.settings.gameDir, game.string());
  EXPECT_EQ(test::saved_state(run->data.path()).settings.gameDir, game.string());
}

TEST_F(ResolveGameDir, OverrideIsUsedButNeverStoredAndSwitchesTheSearchesOff) {
  test::ScopedEnv steam_var("ZELV_STEAM_DIR", steam.dir().string());
  steam.write_library_folders({(tmp / "disk/Lib").string()});
  const fs::path other = steam.install_game(steam.make_library("Other"));

  auto run = controller(std::nullopt, other.string());
  EXPECT_EQ(resolve_game_dir(*run->ctl), other);
  EXPECT_EQ(status_dir(*run->ctl), other.string());
  EXPECT_FALSE(saved(*run));
  EXPECT_EQ(run->ctl->lock_state()->library.state.settings.gameDir, std::nullopt);

  // An override without the game: the valid setting is used and not rewritten.
  run = controller(game.parent_path().string(), (tmp / "nothing").string());
  EXPECT_EQ(resolve_game_dir(*run->ctl), game);
  EXPECT_FALSE(saved(*run));
  EXPECT_EQ(run->ctl->lock_state()->library.state.settings.gameDir, game.parent_path().string());

  // Both invalid: not found, although the Steam libraries hold the game; the status is cleared.
  run = controller("/no/such/folder", (tmp / "nothing").string());
  {
    auto st = run->ctl->lock_state();
    st->status.found = true;
    st->status.gameDir = "/old";
  }
  EXPECT_EQ(resolve_game_dir(*run->ctl), std::nullopt);
  EXPECT_FALSE(found(*run->ctl));
  EXPECT_EQ(status_dir(*run->ctl), std::nullopt);
  EXPECT_FALSE(run->ctl->lock_state()->upkeep.drive_scanned_at_ms);
  EXPECT_FALSE(saved(*run));
}

TEST_F(ResolveGameDir, DrivesAreScannedAtMostEveryFewMinutes) {
  // No Steam at all: only the drive scan can find the game, and the home folder is one of its roots.
  auto run = controller();
  const std::int64_t t0 = 1'000'000'000;
  EXPECT_EQ(resolve_game_dir(*run->ctl, t0), std::nullopt);
  EXPECT_EQ(run->ctl->lock_state()->upkeep.drive_scanned_at_ms, t0);

  const fs::path in_home = steam.install_game(tmp / "home/SteamLibrary");
  EXPECT_EQ(resolve_game_dir(*run->ctl, t0 + kDriveScanIntervalMs - 1), std::nullopt);  // not again yet
  EXPECT_FALSE(found(*run->ctl));
  EXPECT_EQ(resolve_game_dir(*run->ctl, t0 + kDriveScanIntervalMs), in_home);
  EXPECT_TRUE(found(*run->ctl));

  auto next = controller();
  EXPECT_EQ(resolve_game_dir(*next->ctl), in_home);
  EXPECT_EQ(test::saved_state(next->data.path()).settings.gameDir, in_home.string());
}

}  // namespace
}  // namespace zelv::controller

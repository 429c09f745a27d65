/*
 * Checks cleanup_game against a game built by GameFixture: each test places the program's files
 * into the game folder and library by hand, starts the controller, runs the cleanup and compares
 * the game tree, library tree, Steam launch options and saved state with snapshots taken
 * beforehand. Faults come in through the fsutil test hooks, which the fixture clears after every
 * test. A running Steam or another process's write in progress turns into failures in the outcome,
 * each also printed to stderr. A second run with the fault lifted shows that what was left stays
 * recorded, so a later cleanup can finish it.
 */
#include "features/cleanup_game.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/user_texts.hpp"
#include "core/fsutil/fsutil.hpp"
#include "features/language_launch.hpp"
#include "support/child_process.hpp"
#include "support/game_fixture.hpp"
#include "support/library_store.hpp"
#include "support/placed_game.hpp"

namespace zelv::features {
namespace {
namespace fs = std::filesystem;

// Default state plus one mod, "m_one", in the order and enabled in the first profile, so the
// placement has something to lay into the game.
library::State library_state() {
  auto state = library::default_state();
  state.mods.insert_or_assign("m_one", test::store_mod("m_one", "One"));
  state.order.push_back("m_one");
  state.profiles[0].enabled.push_back("m_one");
  return state;
}

std::string launch_options_of(const test::FakeSteam& steam) {
  auto entries = read_user_launch_options(steam.dir());
  // Any user count other than one comes back as a marker such as "<2 users>", so a lost or extra
  // user shows in the failure message instead of passing as an empty string.
  return entries.size() == 1 ? entries[0].launchOptions : "<" + std::to_string(entries.size()) + " users>";
}

class CleanupGame : public ::testing::Test {
 protected:
  // The hooks are process-wide, so a test that set them would otherwise leave its injected faults
  // and skipped sleeps to whichever test runs next.
  void TearDown() override {
    fsutil::test_hooks::set_fault_hook(nullptr);
    fsutil::test_hooks::set_sleep_hook(nullptr);
  }
  // Taken from the game's parent folder, so folders beside dota such as dota_dutch or dota_123 are
  // compared too.
  std::map<std::string, std::string> game_tree() const { return test::tree_of(f.game().parent_path()); }

  test::GameFixture f;
};

TEST_F(CleanupGame, LeavesTheGameAsBeforeAndTakesOutTheLaunchOption) {
  // Steam is stopped, so the launch option may be edited; only "-language dutch" is taken out and
  // "-novid" stays.
  test::SimulatedSteam steam(f.steam(), /*running=*/false);
  f.steam().add_user("1001", test::localconfig_vdf("-language dutch -novid"));
  // A file of the game's own in the same folder the placement uses; it is in the snapshot, so the
  // cleanup must leave it there.
  test::write_file(f.game() / "dota_dutch" / "pak01_dir.vpk", "the game's");
  const auto before = game_tree();

  auto state = library_state();
  state.settings.gameDir = f.game().string();
  state.launchSetByUs = true;
  test::Placement placement;
  placement.folder = "dota_dutch";
  placement.gameinfo_line = false;
  placement.addon_texts = true;
  placement.staging = true;
  test::place_by_hand(f.game(), f.data() / "library", state, placement);
  f.start(state, /*with_game=*/false);  // found through the setting, as without a window
  // The library is snapshotted after placing, so a cleanup that touched the stored mods would show
  // up here.
  const auto library_before = test::tree_of(f.data() / "library");

  const CleanupGameOutcome outcome = cleanup_game(*f.ctl);
  EXPECT_TRUE(outcome.ok()) << testing::PrintToString(outcome.failures);
  EXPECT_EQ(game_tree(), before);
  EXPECT_EQ(test::tree_of(f.data() / "library"), library_before);
  EXPECT_EQ(launch_options_of(f.steam()), "-novid");
  const auto saved = test::saved_state(f.data());
  EXPECT_FALSE(saved.deployed);
  EXPECT_FALSE(saved.launchSetByUs);
  EXPECT_EQ(saved.addonTexts, library::AddonTexts{});
  EXPECT_EQ(saved.activeProfile, "main");
  EXPECT_EQ(saved.profiles, state.profiles);
  // The game folder found through the setting is kept in the status even though everything was
  // removed.
  EXPECT_EQ(f.ctl->lock_state()->status.gameDir, f.game().string());
}

// A removal that keeps failing with busy and a running Steam give two separate failures, in that
// order: the file first, then the launch option.
TEST_F(CleanupGame, WhatCannotBeRemovedIsReportedAndTheRestIsDone) {
  test::SimulatedSteam steam(f.steam(), /*running=*/true);
  f.steam().add_user("1001", test::localconfig_vdf("-language dutch"));
  const auto before = game_tree();
  auto state = library_state();
  state.settings.mount = "gameinfo";
  state.launchSetByUs = true;
  test::place_by_hand(f.game(), f.data() / "library", state);
  f.start(state);
  // A no-op sleep, so the retries of the busy removal do not make the test wait.
  fsutil::test_hooks::set_sleep_hook([](int) {});
  fsutil::test_hooks::set_fault_hook([](fsutil::test_hooks::Op op, const fs::path& p) {
    if (op == fsutil::test_hooks::Op::Remove && p.filename() == "pak02_000.vpk")
      return std::make_error_code(std::errc::device_or_resource_busy);
    return std::error_code();
  });

  testing::internal::CaptureStderr();
  const CleanupGameOutcome outcome = cleanup_game(*f.ctl);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_FALSE(outcome.ok());
  ASSERT_EQ(outcome.failures.size(), 2u) << err;
  EXPECT_NE(outcome.failures[0].find("dota_123"), std::string::npos);
  EXPECT_NE(outcome.failures[0].find(controller::error_text({"", fsutil::FsErrorKind::Busy})), std::string::npos);
  EXPECT_NE(outcome.failures[1].find("Steam is running"), std::string::npos);
  for (const auto& line : outcome.failures)
    EXPECT_NE(err.find("cleanup-game: " + line + "\n"), std::string::npos) << line;

  // The steps after the failure still ran; what stays is still recorded for the next run.
  EXPECT_TRUE(fs::exists(f.game() / "dota_123" / "pak02_000.vpk"));
  // The gameinfo.gi change is undone although a removal before it failed.
  EXPECT_EQ(test::read_file(f.game() / "dota" / "gameinfo.gi"), test::gameinfo_text());
  // With Steam running the launch option is not touched, so launchSetByUs stays true for the next
  // run.
  EXPECT_EQ(launch_options_of(f.steam()), "-language dutch");
  auto saved = test::saved_state(f.data());
  EXPECT_EQ(saved.deployed, state.deployed);
  EXPECT_TRUE(saved.launchSetByUs);

  fsutil::test_hooks::set_fault_hook(nullptr);
  steam.set_running(false);
  // Same controller, fault lifted and Steam stopped: the run finishes from what was recorded, and
  // this time the whole launch option goes, leaving "".
  EXPECT_TRUE(cleanup_game(*f.ctl).ok());
  EXPECT_EQ(game_tree(), before);
  EXPECT_EQ(launch_options_of(f.steam()), "");
  saved = test::saved_state(f.data());
  EXPECT_FALSE(saved.deployed);
  EXPECT_FALSE(saved.launchSetByUs);
}

// Another program writing gameinfo.gi right now (its temporary file beside it, its process running)
// keeps its file: the game is not as it was, and the run says so.
TEST_F(CleanupGame, AWriteAnotherRunningProgramHasUnderWayIsReported) {
  const auto before = game_tree();
  auto state = library_state();
  state.settings.mount = "gameinfo";
  state.settings.gameDir = f.game().string();
  test::place_by_hand(f.game(), f.data() / "library", state);
  f.start(state);
  // A live process whose pid goes into the temporary file's name, so the file looks like a write
  // still under way.
  test::ChildProcess writer({"sleep", "600"});
  ASSERT_TRUE(writer.started());
  const fs::path under_way =
      f.game() / "dota" / fmt::format("gameinfo.gi.zelv-{}-{}.tmp", writer.pid(), fsutil::now_ms());
  test::write_file(under_way, "being written");

  testing::internal::CaptureStderr();
  const CleanupGameOutcome outcome = cleanup_game(*f.ctl);
  const std::string err = testing::internal::GetCapturedStderr();

  ASSERT_EQ(outcome.failures.size(), 1u) << err;
  // The failure names the temporary file by its path string.
  EXPECT_NE(outcome.failures[0].find(fsutil::path_string(under_way)), std::string::npos) << outcome.failures[0];
  EXPECT_TRUE(fs::exists(under_way));
  fs::remove(under_way);
  // Once the file is removed by hand, nothing else differs from the first snapshot.
  EXPECT_EQ(game_tree(), before);
}

TEST_F(CleanupGame, WithoutAGameFolderTheGameIsLeftAloneButTheLaunchOptionGoes) {
  test::SimulatedSteam steam(f.steam(), /*running=*/false);
  f.steam().add_user("1001", test::localconfig_vdf("-language dutch"));
  auto state = library_state();
  state.settings.mount = "gameinfo";
  state.launchSetByUs = true;
  test::place_by_hand(f.game(), f.data() / "library", state);
  // The installation is no longer recognisable as the game, so no search finds it.
  fs::remove(f.game() / "dota" / "gameinfo.gi");
  const auto placed = game_tree();
  // Not started with the game, so the cleanup has to search for it.
  f.start(state, /*with_game=*/false);
  f.ctl->lock_state()->upkeep.drive_scanned_at_ms = fsutil::now_ms();  // keeps the search off this machine's disks

  testing::internal::CaptureStderr();
  const CleanupGameOutcome outcome = cleanup_game(*f.ctl);
  const std::string err = testing::internal::GetCapturedStderr();

  ASSERT_EQ(outcome.failures.size(), 1u) << err;
  EXPECT_NE(outcome.failures[0].find("game folder was not found"), std::string::npos);
  EXPECT_EQ(game_tree(), placed);
  const auto saved = test::saved_state(f.data());
  EXPECT_EQ(saved.deployed, state.deployed);
  // Even without a game folder the launch option is still taken out and the flag cleared, while
  // deployed stays as it was.
  EXPECT_FALSE(saved.launchSetByUs);
  EXPECT_EQ(launch_options_of(f.steam()), "");
}

}  // namespace
}  // namespace zelv::features

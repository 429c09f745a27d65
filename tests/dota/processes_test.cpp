#include <gtest/gtest.h>

#include "core/dota/processes.hpp"
#include "core/dota/steam.hpp"
#include "support/fake_steam.hpp"
#include "support/temp_dir.hpp"

namespace zelv::dota {
namespace {
namespace fs = std::filesystem;
using test::ScopedEnv;

class ProcessesTest : public ::testing::Test {
 protected:
  test::TempDir tmp;
  test::IsolatedSteamEnv env{tmp / "home"};
};

TEST_F(ProcessesTest, GameMarkerReplacesTheProcessList) {
  const fs::path marker = tmp / "dota-running";
  ScopedEnv fake("ZELV_FAKE_RUNNING", marker.string());
  EXPECT_FALSE(is_dota_running());
  test::write_file(marker, "");
  EXPECT_TRUE(is_dota_running());
}

TEST_F(ProcessesTest, SteamMarkerCountsOnlyInTheSteamTestMode) {
  const fs::path marker = tmp / "steam-running";
  test::write_file(marker, "1");
  {
    // The marker alone does not switch the test mode on.
    ScopedEnv m("ZELV_FAKE_STEAM_RUNNING", marker.string());
    ScopedEnv s("ZELV_STEAM_DIR", (tmp / "Steam").string());
    EXPECT_TRUE(is_steam_running());
    fs::remove(marker);
    EXPECT_FALSE(is_steam_running());
  }
  ScopedEnv s("ZELV_STEAM_DIR", (tmp / "Steam").string());
  test::write_file(marker, "1");
  EXPECT_FALSE(is_steam_running());  // no marker variable: Steam never runs
}

TEST_F(ProcessesTest, StartingSteamInTheTestModeOnlyWritesTheMarker) {
  const fs::path marker = tmp / "steam-running";
  ScopedEnv s("ZELV_STEAM_DIR", (tmp / "Steam").string());
  start_steam(tmp / "Steam");  // no marker variable: nothing at all
  EXPECT_FALSE(fs::exists(marker));
  ScopedEnv m("ZELV_FAKE_STEAM_RUNNING", marker.string());
  start_steam(tmp / "Steam");
  EXPECT_EQ(test::read_file(marker), "1");
  EXPECT_TRUE(is_steam_running());
  // A marker that cannot be written is ignored.
  ScopedEnv bad("ZELV_FAKE_STEAM_RUNNING", (tmp / "no/such/folder/marker").string());
  start_steam(tmp / "Steam");
}

TEST(ProcessRunning, MatchesExecutableNamesWithoutRegardToCase) {
  // This test program itself is a running process.
  EXPECT_TRUE(process_running("test_dota"));
  EXPECT_TRUE(process_running("TEST_Dota"));
  EXPECT_FALSE(process_running("test_dot"));
  EXPECT_FALSE(process_running("zelv-no-such-process"));
  EXPECT_TRUE(any_process_running({"zelv-no-such-process", "test_dota"}));
}

}  // namespace
}  // namespace zelv::dota

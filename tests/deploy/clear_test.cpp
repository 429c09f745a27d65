/*
 * Tests for clear_folder, which removes the entries the program owns from a mod folder and leaves
 * everything else. Each test builds a folder under a temporary directory, runs clear_folder, and
 * checks by file name what is left. Fault and sleep hooks from fsutil::test_hooks inject removal
 * errors and record retry pauses, and TearDown resets both. The assertions show that pak files
 * numbered 02 to 99, the staging folder and, when a maps mod is recorded, the maps folder are
 * removed, and that a failed removal stops the run.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <vector>

#include "core/deploy/clear.hpp"
#include "support/temp_dir.hpp"

namespace zelv::deploy {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Lists only the direct entries of folder, not their contents, so a subfolder such as maps appears
// once, by its name.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

class ClearFolder : public ::testing::Test {
 protected:
  // The hooks are process-wide, so clearing them here keeps one test's fault or pause hook from
  // reaching the next test.
  void TearDown() override {
    fsutil::test_hooks::set_fault_hook(nullptr);
    fsutil::test_hooks::set_sleep_hook(nullptr);
  }
  void fill() {
    // Only pak02_dir.vpk, pak02_000.vpk and PAK99_001.VPK match the cleared pattern: two digits
    // from 02 to 99, then a dir or three-digit suffix, in any case. pak01, pak00, pak7, the .bak
    // copy and readme.txt must survive.
    for (const char* n : {"pak01_dir.vpk", "pak01_000.vpk", "pak00_000.vpk", "pak02_dir.vpk", "pak02_000.vpk",
                          "PAK99_001.VPK", "pak02_dir.vpk.bak", "pak7_dir.vpk", "readme.txt"})
      test::write_file(mods / n, "x");
    test::write_file(mods / "maps" / "dota.vpk", "map");
    test::write_file(mods / ".zelv-staging" / "pak03_dir.vpk", "half");
    // A folder under a pak name is no file the program wrote.
    test::write_file(mods / "pak04_dir.vpk" / "inside.txt", "keep");
  }
  // tmp is declared before mods because mods is initialised from it.
  TempDir tmp;
  fs::path mods = tmp / "dota_mods";
};

TEST_F(ClearFolder, AFolderThatDoesNotExistIsSuccessAndStaysAbsent) {
  ASSERT_TRUE(clear_folder(mods));
  EXPECT_FALSE(fs::exists(mods));
}

TEST_F(ClearFolder, DeletesOnlyTheProgramsPakFilesAndStaging) {
  fill();
  ASSERT_TRUE(clear_folder(mods));
  EXPECT_EQ(names_in(mods),
            (std::set<std::string>{"pak01_dir.vpk", "pak01_000.vpk", "pak00_000.vpk", "pak02_dir.vpk.bak",
                                   "pak7_dir.vpk", "readme.txt", "maps", "pak04_dir.vpk"}));
  EXPECT_EQ(test::read_file(mods / "pak04_dir.vpk" / "inside.txt"), "keep");
  EXPECT_TRUE(fs::exists(mods / "maps" / "dota.vpk"));  // no maps mod recorded
}

// Links under the names the program clears are deleted as links: what they lead to stays.
TEST_F(ClearFolder, LinksGoAndWhatTheyLeadToStays) {
  const fs::path theirs = tmp / "theirs";
  for (const char* n : {"pak05_dir.vpk", "pak06_dir.vpk/inside.vpk", "maps/dota.vpk", "staging/pak03_dir.vpk"})
    test::write_file(theirs / n, "theirs");
  fs::create_directories(mods);
  fs::create_symlink(theirs / "pak05_dir.vpk", mods / "pak05_dir.vpk");
  fs::create_directory_symlink(theirs / "pak06_dir.vpk", mods / "pak06_dir.vpk");
  fs::create_directory_symlink(theirs / "maps", mods / "maps");
  fs::create_directory_symlink(theirs / "staging", mods / ".zelv-staging");
  library::Deployed with_maps;
  with_maps.mapsModId = "m_1";
  // With a maps mod recorded, the maps link is also one of the cleared names, so every link in
  // mods goes.
  ASSERT_TRUE(clear_folder(mods, &with_maps));
  EXPECT_EQ(names_in(mods), std::set<std::string>{});
  // Every target of the four links, whether file or folder, is still present with its contents.
  EXPECT_EQ(test::entries_below(theirs),
            (std::vector<std::string>{"maps", "maps/dota.vpk", "pak05_dir.vpk", "pak06_dir.vpk",
                                      "pak06_dir.vpk/inside.vpk", "staging", "staging/pak03_dir.vpk"}));
}

TEST_F(ClearFolder, RemovesTheMapsOnlyWhenAMapsModWasRecorded) {
  fill();
  library::Deployed without_maps;
  // A default Deployed stands for no maps mod, so maps is left alone.
  ASSERT_TRUE(clear_folder(mods, &without_maps));
  EXPECT_TRUE(fs::exists(mods / "maps"));

  library::Deployed with_maps;
  with_maps.mapsModId = "m_1";
  ASSERT_TRUE(clear_folder(mods, &with_maps));
  EXPECT_FALSE(fs::exists(mods / "maps"));
  EXPECT_TRUE(fs::exists(mods / "pak01_dir.vpk"));
}

TEST_F(ClearFolder, BusyFilesAreRetriedWithGrowingPauses) {
  fill();
  std::mutex m;
  std::vector<int> sleeps;
  int busy_left = 0;
  fsutil::test_hooks::set_sleep_hook([&](int ms) {
    std::lock_guard lock(m);
    sleeps.push_back(ms);
  });
  // Fails removal of pak02_000.vpk with a busy error while busy_left is above zero, counting down
  // each time; every other operation goes through.
  fsutil::test_hooks::set_fault_hook([&](fsutil::test_hooks::Op op, const fs::path& p) -> std::error_code {
    std::lock_guard lock(m);
    if (op == fsutil::test_hooks::Op::Remove && p.filename() == "pak02_000.vpk" && busy_left > 0) {
      --busy_left;
      return std::make_error_code(std::errc::device_or_resource_busy);
    }
    return {};
  });

  busy_left = 2;  // the lock goes away after two tries
  ASSERT_TRUE(clear_folder(mods));
  // Each retry waits 60 ms longer than the one before. Two busy answers give pauses of 60 and 120
  // ms, and the third try succeeds.
  EXPECT_EQ(sleeps, (std::vector<int>{60, 120}));
  EXPECT_FALSE(fs::exists(mods / "pak02_000.vpk"));

  fill();
  sleeps.clear();
  busy_left = 100;  // held for good: five retries, then the busy error
  auto r = clear_folder(mods);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, fsutil::FsErrorKind::Busy);
  // After five pauses of 60, 120, 180, 240 and 300 ms, the sixth busy answer is returned as the
  // error.
  EXPECT_EQ(sleeps, (std::vector<int>{60, 120, 180, 240, 300}));
  EXPECT_TRUE(fs::exists(mods / "pak02_000.vpk"));
  EXPECT_TRUE(fs::exists(mods / ".zelv-staging"));  // stopped at the first failure
}

TEST_F(ClearFolder, OtherFailuresStopAtOnce) {
  fill();
  std::vector<int> sleeps;
  fsutil::test_hooks::set_sleep_hook([&](int ms) { sleeps.push_back(ms); });
  fsutil::test_hooks::set_fault_hook([](fsutil::test_hooks::Op op, const fs::path& p) -> std::error_code {
    if (op == fsutil::test_hooks::Op::Remove && p.filename() == ".zelv-staging")
      return std::make_error_code(std::errc::io_error);
    return {};
  });
  auto r = clear_folder(mods);
  // The pak files are removed before the staging folder. By the time its removal fails,
  // pak02_dir.vpk is already gone, and it is not restored.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, fsutil::FsErrorKind::Other);
  // A non-busy error is returned at once, with no pause and no retry.
  EXPECT_TRUE(sleeps.empty());
  EXPECT_FALSE(fs::exists(mods / "pak02_dir.vpk"));  // what went before stays deleted
}

}  // namespace
}  // namespace zelv::deploy

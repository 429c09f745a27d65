/*
 * Tests for finding the game folder. resolve_game_dir turns a folder the user picked into the game
 * folder, and scan_roots_for_game looks for a Steam library just below drive roots.
 * locate_game_dir tries, in order, an override, the stored setting, the Steam libraries and a
 * drive scan; it runs the scan only after claiming a once-per-run flag. Counting stubs replace the
 * GameDirSearch callbacks, so each test can check which steps ran and whether the result should be
 * stored as the setting.
 */
#include <gtest/gtest.h>

#include "core/dota/game_search.hpp"
#include "core/dota/steam.hpp"
#include "support/fake_steam.hpp"
#include "support/temp_dir.hpp"

namespace zelv::dota {
namespace {
namespace fs = std::filesystem;
using test::FakeSteam;

class GameDirTest : public ::testing::Test {
 protected:
  test::TempDir tmp;
  // env is built from tmp, so tmp must be declared first.
  test::IsolatedSteamEnv env{tmp / "home"};
};

TEST_F(GameDirTest, PickedFolderInEveryFormGivesTheGameFolder) {
  FakeSteam steam(tmp / "disk");
  const fs::path game = steam.install_game(steam.dir());
  const fs::path root = game.parent_path();  // "dota 2 beta"
  // The installation folder, the game folder and its dota folder, with or without a trailing
  // slash, all lead to the same game folder.
  EXPECT_EQ(resolve_game_dir(root.string()), root / "game");
  EXPECT_EQ(resolve_game_dir(game.string()), game);
  EXPECT_EQ(resolve_game_dir((game / "dota").string()), game);
  EXPECT_EQ(resolve_game_dir((game / "dota").string() + "/"), game);
  EXPECT_EQ(resolve_game_dir(root.string() + "/"), root / "game");
  // A folder below dota, or above the installation, is not accepted.
  EXPECT_EQ(resolve_game_dir((game / "dota/maps").string()), std::nullopt);
  EXPECT_EQ(resolve_game_dir(root.parent_path().string()), std::nullopt);
  EXPECT_EQ(resolve_game_dir(""), std::nullopt);
  EXPECT_EQ(resolve_game_dir("/"), std::nullopt);
}

TEST_F(GameDirTest, DriveScanLooksOneLevelBelowEachRoot) {
  const fs::path c = tmp / "c", d = tmp / "d", e = tmp / "e";
  fs::create_directories(c);
  fs::create_directories(d);
  fs::create_directories(e);
  // Installs a game with a gameinfo.gi into the library's game folder and returns that folder.
  auto install = [&](const fs::path& library) {
    test::write_file(library_game_dir(library) / "dota/gameinfo.gi", test::gameinfo_text());
    return library_game_dir(library);
  };
  // Not found: a library directly at a root, two levels down, behind a link, or in a system folder.
  install(d);
  install(d / "Games/Steam/Library");
  install(d / "Users");
  install(d / "programdata");
  install(e / "Windows");
  fs::create_directory_symlink(d / "Games/Steam/Library", d / "Linked");
  // A root that does not exist is passed over without stopping the scan.
  const std::vector<fs::path> roots{tmp / "absent", c, d, e};
  EXPECT_EQ(scan_roots_for_game(roots), std::nullopt);

  // Found through a root's "Games" folder, and through the root itself before a later drive.
  const fs::path in_games = install(e / "Games/SteamLibrary");
  EXPECT_EQ(scan_roots_for_game(roots), in_games);
  const fs::path in_root = install(d / "SteamLibrary");
  // d comes before e in roots, so once d has a library one level down, d's game is returned
  // instead of e's.
  EXPECT_EQ(scan_roots_for_game(roots), in_root);
}

struct Calls {
  int libraries = 0, scans = 0, claims = 0;
};

class LocateTest : public GameDirTest {
 protected:
  FakeSteam steam{tmp / "disk"};
  // There are two libraries, each with the game, so a test can tell which source a result came
  // from.
  fs::path game = steam.install_game(steam.make_library("Lib"));
  fs::path other = steam.install_game(steam.make_library("Other"));
  std::string no_game = (tmp / "nothing here").string();
  Calls calls;
  bool scan_flag = false;  // the controller's once-per-run flag

  GameDirSearch search(std::optional<std::string> override_dir, std::optional<std::string> setting,
                       std::optional<fs::path> in_libraries, std::optional<fs::path> on_drives) {
    GameDirSearch s;
    s.override_dir = std::move(override_dir);
    s.setting = std::move(setting);
    // Returns true only when scan_flag was still false, and sets the flag either way, acting as a
    // test-and-set.
    s.claim_drive_scan = [this] {
      ++calls.claims;
      bool was = scan_flag;
      scan_flag = true;
      return !was;
    };
    s.search_libraries = [this, in_libraries] {
      ++calls.libraries;
      return in_libraries;
    };
    s.scan_drives = [this, on_drives] {
      ++calls.scans;
      return on_drives;
    };
    return s;
  }
};

TEST_F(LocateTest, OverrideWinsAndIsNeverStored) {
  // A valid override is returned and none of the search callbacks run.
  auto r = locate_game_dir(search(game.string(), other.string(), other, other));
  EXPECT_EQ(r.game_dir, game.string());
  EXPECT_FALSE(r.store_setting);
  EXPECT_EQ(calls.libraries + calls.scans, 0);
}

TEST_F(LocateTest, InvalidOverrideFallsBackToTheSettingOnlyAndSearchesNothing) {
  // While an override is given, even an invalid one, only the setting is checked; libraries,
  // claims and drive scans never run.
  auto r = locate_game_dir(search(no_game, other.string(), game, game));
  EXPECT_EQ(r.game_dir, other.string());
  EXPECT_FALSE(r.store_setting);

  r = locate_game_dir(search(no_game, no_game, game, game));
  EXPECT_EQ(r.game_dir, std::nullopt);
  EXPECT_FALSE(r.store_setting);
  r = locate_game_dir(search(no_game, std::nullopt, game, game));
  EXPECT_EQ(r.game_dir, std::nullopt);
  EXPECT_EQ(calls.libraries + calls.scans + calls.claims, 0);
}

TEST_F(LocateTest, ValidSettingIsKeptAsItIs) {
  auto r = locate_game_dir(search(std::nullopt, game.string(), other, other));
  EXPECT_EQ(r.game_dir, game.string());
  EXPECT_FALSE(r.store_setting);
  // A setting that validates unchanged needs no store and no search.
  EXPECT_EQ(calls.libraries, 0);

  // A setting naming the installation folder validates to its "game" folder, which is stored.
  r = locate_game_dir(search(std::nullopt, game.parent_path().string(), other, other));
  EXPECT_EQ(r.game_dir, game.string());
  EXPECT_TRUE(r.store_setting);
}

TEST_F(LocateTest, LibrariesThenOneDriveScanPerRun) {
  // A stale setting: the libraries find the game, and it is stored.
  auto r = locate_game_dir(search(std::nullopt, no_game, game, other));
  EXPECT_EQ(r.game_dir, game.string());
  EXPECT_TRUE(r.store_setting);
  // The libraries answer, so no drive scan runs.
  EXPECT_EQ(calls.scans, 0);

  // Nothing in the libraries: the drives are scanned once, the next calls do not scan again.
  r = locate_game_dir(search(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(r.game_dir, std::nullopt);
  // The first call that finds nothing anywhere claims the flag and scans once.
  EXPECT_EQ(calls.scans, 1);
  r = locate_game_dir(search(std::nullopt, std::nullopt, std::nullopt, other));
  EXPECT_EQ(r.game_dir, std::nullopt);
  // The flag is already taken, so scan_drives is not called even though it would find other. Only
  // the library search runs on each call, three calls in all.
  EXPECT_EQ(calls.scans, 1);
  EXPECT_EQ(calls.libraries, 3);

  // Clearing the flag stands for a new run.
  scan_flag = false;
  r = locate_game_dir(search(std::nullopt, std::nullopt, std::nullopt, other));
  EXPECT_EQ(r.game_dir, other.string());
  EXPECT_TRUE(r.store_setting);
}

TEST_F(LocateTest, RealSearchesUseTheSteamFolder) {
  // ZELV_STEAM_DIR points the real library search at the fake Steam folder.
  test::ScopedEnv s("ZELV_STEAM_DIR", steam.dir().string());
  steam.write_library_folders({steam.dir().string(), (tmp / "disk/Other").string()});
  GameDirSearch plain;  // the real library search; no drive scan without a flag to claim
  auto r = locate_game_dir(plain);
  // The listed library folders are the Steam folder and disk/Other. The game found is the one in
  // Other, and it is stored since a search found it.
  EXPECT_EQ(r.game_dir, other.string());
  EXPECT_TRUE(r.store_setting);
}

}  // namespace
}  // namespace zelv::dota

/*
 * Checks how the Steam folder, its libraries and the game inside them are found, each test working
 * in its own temporary home. find_steam_dir chooses between an environment override and fixed
 * candidate folders under the home. steam_libraries reads the library file of the chosen folder,
 * and find_game_in_steam_libraries walks those libraries in order. FakeSteam builds the folders,
 * library files and game installs on disk for each case.
 */
#include <gtest/gtest.h>

#include "core/dota/environment.hpp"
#include "core/dota/steam.hpp"
#include "support/fake_steam.hpp"
#include "support/temp_dir.hpp"

namespace zelv::dota {
namespace {
namespace fs = std::filesystem;
using test::FakeSteam;
using test::ScopedEnv;

// Members are initialised in declaration order, so tmp exists before home is derived from it, and
// home exists before env is built from it.
class SteamTest : public ::testing::Test {
 protected:
  test::TempDir tmp;
  fs::path home = tmp / "home";
  test::IsolatedSteamEnv env{home};
};

TEST_F(SteamTest, SteamFolderIsTheFirstCandidateHoldingSteamapps) {
  // An empty home holds no candidate, so nothing is found.
  EXPECT_EQ(find_steam_dir(), std::nullopt);

  // A candidate without its "steamapps" folder is not Steam.
  fs::create_directories(home / ".steam/steam");
  EXPECT_EQ(find_steam_dir(), std::nullopt);

  // Candidates are added from least to most preferred, and each new one wins: the Flatpak folder,
  // then .local/share/Steam, then .steam/steam.
  fs::create_directories(home / ".var/app/com.valvesoftware.Steam/data/Steam/steamapps");
  EXPECT_EQ(find_steam_dir(), home / ".var/app/com.valvesoftware.Steam/data/Steam");
  fs::create_directories(home / ".local/share/Steam/steamapps");
  EXPECT_EQ(find_steam_dir(), home / ".local/share/Steam");
  fs::create_directories(home / ".steam/steam/steamapps");
  EXPECT_EQ(find_steam_dir(), home / ".steam/steam");
}

TEST_F(SteamTest, OverrideIsUsedUncheckedAndOnlyWhenItIsText) {
  fs::create_directories(home / ".local/share/Steam/steamapps");
  {
    // The override is returned although no such folder exists, and it also switches
    // steam_test_mode on.
    ScopedEnv s("ZELV_STEAM_DIR", (tmp / "no such steam").string());
    EXPECT_EQ(find_steam_dir(), tmp / "no such steam");
    EXPECT_TRUE(steam_test_mode());
  }
  // An empty value and a value that is not text both count as unset. The search falls back to the
  // candidates and test mode stays off.
  for (const char* unset : {"", "\xff\xfe"}) {
    ScopedEnv s("ZELV_STEAM_DIR", std::string(unset));
    EXPECT_EQ(find_steam_dir(), home / ".local/share/Steam");
    EXPECT_FALSE(steam_test_mode());
  }
}

TEST_F(SteamTest, LibrariesListEachFolderOnceAfterTheSteamFolder) {
  FakeSteam steam(tmp / "disk");
  const fs::path a = steam.make_library("LibA");
  const std::string missing = (tmp / "disk/Unplugged").string();
  steam.write_library_folders(
      {steam.dir().string(), a.string(), a.string() + "/", (tmp / "disk//LibA").string(), missing, "relative/Lib", ""});
  // Spellings of the same folder collapse to one entry, as do a trailing slash, a doubled slash
  // and the Steam folder itself. A missing absolute folder is still listed, while the relative and
  // empty entries are dropped.
  EXPECT_EQ(steam_libraries(steam.dir()), (std::vector<fs::path>{steam.dir(), a, missing}));
}

TEST_F(SteamTest, GameIsFoundInTheFirstLibraryThatHoldsIt) {
  FakeSteam steam(tmp / "disk");
  const fs::path a = steam.make_library("LibA");
  const fs::path b = steam.make_library("Lib B");
  // A library that does not exist is listed before a, and with no game installed anywhere the
  // search gives nothing.
  steam.write_library_folders({steam.dir().string(), (tmp / "gone").string(), a.string(), b.string()});
  EXPECT_EQ(find_game_in_steam_libraries(steam.dir()), std::nullopt);

  const fs::path game_b = steam.install_game(b);
  EXPECT_EQ(game_b, b / "steamapps/common/dota 2 beta/game");
  EXPECT_EQ(find_game_in_steam_libraries(steam.dir()), game_b);

  // Once a holds the game too, a wins because it is listed before b.
  const fs::path game_a = steam.install_game(a);
  EXPECT_EQ(find_game_in_steam_libraries(steam.dir()), game_a);

  // The no-argument form finds the Steam folder first.
  EXPECT_EQ(find_game_in_steam_libraries(), std::nullopt);
  // With the override pointing at the fake Steam, the no-argument form reaches the same libraries.
  ScopedEnv s("ZELV_STEAM_DIR", steam.dir().string());
  EXPECT_EQ(find_game_in_steam_libraries(), game_a);
}

TEST_F(SteamTest, OlderLayoutTriesEveryStringEntry) {
  FakeSteam steam(tmp / "disk");
  const fs::path lib = steam.make_library("Games");
  const fs::path game = steam.install_game(lib);
  steam.write_library_folders_raw(test::library_folders_vdf_old({(tmp / "elsewhere").string(), lib.string()}));
  // The older layout yields every string value, including two entries that are not paths. The
  // search therefore has to try each one and pass over those that hold no game.
  EXPECT_EQ(parse_library_folders(test::library_folders_vdf_old({"/x"})),
            (std::vector<std::string>{"1700000000", "-1234567890123", "/x"}));
  EXPECT_EQ(find_game_in_steam_libraries(steam.dir()), game);
}

TEST_F(SteamTest, DamagedLibraryFileAddsNoLibrariesButNeverFails) {
  FakeSteam steam(tmp / "disk");
  const fs::path lib = steam.make_library("Lib");
  const std::string good = test::library_folders_vdf({lib.string()});
  const std::vector<std::string> damaged = {
      "",
      "\"libraryfolders\" \"not a block\"",
      "{{{{ }}}} \"\" \"",
      "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + lib.string() + "\xff\"\n\t}\n}\n",  // not UTF-8
      std::string("\xff\xfe\"\0l\0i\0b\0", 10),                                                       // UTF-16
  };
  // Each damaged text must still give exactly the Steam folder, without throwing.
  for (const auto& text : damaged) {
    steam.write_library_folders_raw(text);
    EXPECT_EQ(steam_libraries(steam.dir()), std::vector<fs::path>{steam.dir()});
  }
  // A file cut short still gives the libraries it names; a byte-order mark is skipped.
  steam.write_library_folders_raw(good.substr(0, good.find("\"label\"")));
  EXPECT_EQ(steam_libraries(steam.dir()), (std::vector<fs::path>{steam.dir(), lib}));
  steam.write_library_folders_raw("\xEF\xBB\xBF" + good);
  EXPECT_EQ(steam_libraries(steam.dir()), (std::vector<fs::path>{steam.dir(), lib}));
  // No file at all.
  fs::remove(steam.dir() / "steamapps/libraryfolders.vdf");
  // A missing library file behaves like an empty one.
  EXPECT_EQ(steam_libraries(steam.dir()), std::vector<fs::path>{steam.dir()});
}

TEST_F(SteamTest, GameInTheSteamFolderItself) {
  FakeSteam steam(tmp / "disk");
  // The Steam folder itself is a library, so a game installed directly in it is found.
  const fs::path game = steam.install_game(steam.dir());
  EXPECT_EQ(find_game_in_steam_libraries(steam.dir()), game);
}

}  // namespace
}  // namespace zelv::dota

/*
 * Checks how the mount settings choose the game folder the program deploys into, and how the
 * controller reports it. Tests change the settings through a lock_state guard, call
 * refresh_mount_status or refresh_patched, then lock again to read the status those calls wrote.
 * deploy::is_mount_folder_name and clear_mount_folder decide which folders may be emptied and what
 * is removed from them.
 */
#include "controller/game/mounts.hpp"

#include <gtest/gtest.h>

#include "controller/runtime/controller_state.hpp"
#include "core/deploy/mount_folder.hpp"
#include "core/fsutil/fsutil.hpp"
#include "fixture.hpp"
#include "support/fake_steam.hpp"

namespace zelv::controller {
namespace {

TEST(ModsFolder, FolderNameAndModsDirFollowTheMountSettings) {
  struct Case {
    const char* mount;
    const char* modFolder;
    const char* gameLang;
    const char* folder;
  };
  // gameinfo uses modFolder as it stands. language uses dota_ with the game language, except
  // english, which gives dota_dutch. Any other mount value acts like language.
  const Case cases[] = {
      {"gameinfo", "dota_123", "english", "dota_123"},       {"gameinfo", "dota_mods", "russian", "dota_mods"},
      {"language", "dota_123", "english", "dota_dutch"},     {"language", "dota_123", "russian", "dota_russian"},
      {"whatever", "dota_123", "schinese", "dota_schinese"},
  };
  test::ControllerFixture f;
  for (const auto& c : cases) {
    auto st = f.ctl->lock_state();
    auto& s = st->library.state.settings;
    s.mount = c.mount;
    s.modFolder = c.modFolder;
    s.gameLang = c.gameLang;
    EXPECT_EQ(deploy::mount_folder_name(st->library.state), c.folder) << c.mount << " " << c.gameLang;
    st->status.gameDir.reset();
    // With no game folder, mods_dir gives nothing; with one, it gives the game folder joined with
    // the folder name.
    EXPECT_FALSE(mods_dir(*st));
    st->status.gameDir = "/games/dota 2 beta/game";
    EXPECT_EQ(mods_dir(*st), std::filesystem::path("/games/dota 2 beta/game") / c.folder);
  }
}

TEST(ModsFolder, ConnectedFollowsTheLaunchCheckOrThePatchedFlag) {
  test::ControllerFixture f;
  {
    auto st = f.ctl->lock_state();
    st->library.state.settings.mount = "language";
    st->status.patched = true;
  }
  // Copies the mount, the folder name and the game language into status, and works out connected
  // from them.
  refresh_mount_status(*f.ctl);
  {
    auto st = f.ctl->lock_state();
    EXPECT_EQ(st->status.mount, "language");
    EXPECT_EQ(st->status.folderName, "dota_dutch");
    EXPECT_EQ(st->status.gameLang, "english");
    EXPECT_FALSE(st->status.connected) << "no launch check yet";
    st->status.launch = language::LaunchState{};
    st->status.launch->ok = true;
  }
  refresh_mount_status(*f.ctl);
  {
    auto st = f.ctl->lock_state();
    EXPECT_TRUE(st->status.connected);
    // In the gameinfo mount, the successful launch check left in place does not connect the folder
    // while patched is false.
    st->library.state.settings.mount = "gameinfo";
    st->status.patched = false;
  }
  refresh_mount_status(*f.ctl);
  auto st = f.ctl->lock_state();
  EXPECT_EQ(st->status.mount, "gameinfo");
  EXPECT_EQ(st->status.folderName, "dota_123");
  EXPECT_FALSE(st->status.connected);
}

TEST(ModsFolder, PatchedReadsGameinfoOnlyInTheGameinfoMount) {
  test::ControllerFixture f;
  test::FakeSteam steam(f.dir.path() / "machine");
  auto lines = test::default_search_paths();
  // The gameinfo names dota_123, the same as the default modFolder in the fixture.
  lines.insert(lines.begin() + test::kGameLineIndex, "\t\t\tGame\t\t\t\tdota_123");
  test::FakeGameOptions options;
  options.gameinfo = test::gameinfo_text(lines);
  const auto game = steam.install_game(steam.dir(), options);
  {
    auto st = f.ctl->lock_state();
    st->status.gameDir = game.string();
    st->library.state.settings.mount = "language";
  }
  // In the language mount, the gameinfo is not read, so patched stays false.
  refresh_patched(*f.ctl);
  EXPECT_FALSE(f.ctl->lock_state()->status.patched);
  f.ctl->lock_state()->library.state.settings.mount = "gameinfo";
  refresh_patched(*f.ctl);
  EXPECT_TRUE(f.ctl->lock_state()->status.patched);
  // The gameinfo still names dota_123, which no longer matches modFolder.
  f.ctl->lock_state()->library.state.settings.modFolder = "dota_other";
  refresh_patched(*f.ctl);
  EXPECT_FALSE(f.ctl->lock_state()->status.patched);
}

TEST(ModsFolder, OnlyTheProgramsMountFoldersAreEverEmptied) {
  // Only these exact lower-case names pass. The game's own dota and dota_english, other cases, an
  // empty name and anything with a separator or .. are refused.
  const std::pair<const char*, bool> cases[] = {
      {"dota_123", true},   {"mods", true},          {"dota_russian", true},
      {"dota_dutch", true}, {"dota_english", false}, {"dota", false},
      {"CORE", false},      {"Dota", false},         {"", false},
      {"..", false},        {"../dota_123", false},  {"a/b", false},
      {"dota_../x", false}, {"DOTA_RUSSIAN", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(deploy::is_mount_folder_name(name), ok) << name;

  test::TempDir dir;
  test::write_file(dir / "dota" / "pak02_dir.vpk", "the game's");
  test::write_file(dir / "dota_123" / "pak02_dir.vpk", "ours");
  test::write_file(dir / "dota_123" / "pak01_dir.vpk", "the game's");
  // A refused name still returns true, but nothing in that folder is removed.
  ASSERT_TRUE(deploy::clear_mount_folder(dir.path(), "dota", nullptr));
  EXPECT_TRUE(std::filesystem::exists(dir / "dota" / "pak02_dir.vpk"));
  // In an accepted folder, pak02_dir.vpk is removed and pak01_dir.vpk is kept.
  ASSERT_TRUE(deploy::clear_mount_folder(dir.path(), "dota_123", nullptr));
  EXPECT_FALSE(std::filesystem::exists(dir / "dota_123" / "pak02_dir.vpk"));
  EXPECT_TRUE(std::filesystem::exists(dir / "dota_123" / "pak01_dir.vpk"));
}

}  // namespace
}  // namespace zelv::controller

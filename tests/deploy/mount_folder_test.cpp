/*
 * Tests for mount folders. is_mount_folder_name decides which folder names under the game folder
 * may be cleared, and clear_mount_folder clears one such folder, removing it once nothing else is
 * left. The link cases check that the folder's real location, not the path as written, must lie
 * inside the game folder.
 */
#include "core/deploy/mount_folder.hpp"

#include <gtest/gtest.h>

#include "core/fsutil/inside.hpp"
#include "support/temp_dir.hpp"

namespace zelv::deploy {
namespace {
namespace fs = std::filesystem;

TEST(MountFolderName, AValidModFolderOrTheLanguageMountsFolder) {
  // Accepted names are "mods", "dota_mods", "dota_" with digits, and three language names; case
  // matters. "dota_english", a bare "dota" or "core", empty and dot names, and anything with a
  // separator are refused.
  for (const char* yes : {"dota_123", "dota_mods", "mods", "dota_dutch", "dota_russian", "dota_schinese"})
    EXPECT_TRUE(is_mount_folder_name(yes)) << yes;
  for (const char* no :
       {"dota", "core", "DOTA", "Core", "dota_english", "", ".", "..", "../dota_123", "dota_123/x", "/tmp"})
    EXPECT_FALSE(is_mount_folder_name(no)) << no;
}

TEST(ClearMountFolder, AnEmptiedFolderGoesAFolderWithOtherFilesStays) {
  test::TempDir tmp;
  const fs::path game = tmp / "game";
  test::write_file(game / "dota_123" / "pak02_dir.vpk", "x");
  test::write_file(game / "dota_123" / ".zelv-staging" / "pak02_dir.vpk", "x");
  test::write_file(game / "dota_dutch" / "pak02_dir.vpk", "x");
  test::write_file(game / "dota_dutch" / "pak01_dir.vpk", "the game's");

  // dota_123 held only a pak file and the staging folder, so once cleared it is empty and is
  // removed itself.
  ASSERT_TRUE(clear_mount_folder(game, "dota_123", nullptr));
  EXPECT_FALSE(fs::exists(game / "dota_123"));
  ASSERT_TRUE(clear_mount_folder(game, "dota_dutch", nullptr));
  EXPECT_FALSE(fs::exists(game / "dota_dutch" / "pak02_dir.vpk"));
  // pak01_dir.vpk is not a clearable name, so dota_dutch keeps it and the folder stays.
  EXPECT_TRUE(fs::exists(game / "dota_dutch" / "pak01_dir.vpk"));
  // A mount folder that does not exist counts as success.
  EXPECT_TRUE(clear_mount_folder(game, "dota_missing", nullptr));
}

// Only where the folder really lies counts: a link out of the game folder is refused and nothing
// is deleted through it; a game folder reached through a link, or a mount folder linked to another
// folder of the game, is cleared as any other.
TEST(ClearMountFolder, AFolderThatIsALinkOutOfTheGameIsRefused) {
  test::TempDir tmp;
  const fs::path game = tmp / "library" / "game";
  test::write_file(game / "dota" / "gameinfo.gi", "game");
  test::write_file(tmp / "theirs" / "pak02_dir.vpk", "theirs");
  fs::create_directory_symlink(tmp / "theirs", game / "dota_dutch");
  auto refused = clear_mount_folder(game, "dota_dutch", nullptr);
  ASSERT_FALSE(refused);
  // The refusal carries the same error text that check_in_game gives for the link's path.
  EXPECT_EQ(refused.error().text, fsutil::check_in_game(game, game / "dota_dutch").error().text);
  EXPECT_EQ(test::read_file(tmp / "theirs" / "pak02_dir.vpk"), "theirs");
  EXPECT_TRUE(fs::is_symlink(game / "dota_dutch"));

  fs::create_directory_symlink(tmp / "library", tmp / "linked");
  test::write_file(game / "dota_123" / "pak02_dir.vpk", "x");
  // The same game reached through the linked library still resolves inside itself, so clearing
  // works.
  ASSERT_TRUE(clear_mount_folder(tmp / "linked" / "game", "dota_123", nullptr));
  EXPECT_FALSE(fs::exists(game / "dota_123"));

  test::write_file(game / "mods_real" / "pak03_dir.vpk", "x");
  // This is a relative link: dota_russian points at mods_real beside it, inside the game.
  fs::create_directory_symlink("mods_real", game / "dota_russian");
  ASSERT_TRUE(clear_mount_folder(game, "dota_russian", nullptr));
  EXPECT_FALSE(fs::exists(game / "mods_real" / "pak03_dir.vpk"));
  EXPECT_TRUE(fs::is_symlink(game / "dota_russian")) << "a link is never taken for the emptied folder";
}

TEST(ClearMountFolder, ANameThatIsNoMountFolderTouchesNothing) {
  test::TempDir tmp;
  const fs::path game = tmp / "game";
  library::Deployed with_maps;
  with_maps.mapsModId = "m_1";
  for (const char* folder : {"dota", "core"}) {
    test::write_file(game / folder / "pak02_dir.vpk", "the game's");
    test::write_file(game / folder / "maps" / "dota.vpk", "the game's");
    // dota and core are not mount folder names, so the call succeeds without deleting anything,
    // maps included, despite the recorded maps mod.
    EXPECT_TRUE(clear_mount_folder(game, folder, &with_maps));
    EXPECT_TRUE(fs::exists(game / folder / "pak02_dir.vpk"));
    EXPECT_TRUE(fs::exists(game / folder / "maps" / "dota.vpk"));
  }
}

}  // namespace
}  // namespace zelv::deploy

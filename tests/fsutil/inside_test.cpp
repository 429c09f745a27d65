#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/fsutil/inside.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

namespace zelv::fsutil {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

// A game folder in a Steam library that is also reached through a linked path, beside a folder
// of someone else's; links in the game lead into it, out of it, nowhere yet, and around in a loop.
class RealPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(game() / "dota" / "gameinfo.gi", "game");
    test::write_file(t / "outside" / "sub" / "theirs.txt", "theirs");
    fs::create_directory_symlink(t / "library", t / "linked-library");
    fs::create_directory_symlink(t / "outside", game() / "to_outside");
    fs::create_directory_symlink("../../../../../outside", game() / "relative_out");
    fs::create_directory_symlink(t / "outside" / "not-yet", game() / "dangling");
    fs::create_directory_symlink("dota", game() / "to_dota");
    fs::create_directory_symlink(".", game() / "itself");
    fs::create_directory_symlink("..", game() / "up");
    fs::create_directory_symlink(t / "outside" / "sub", game() / "deep");
    fs::create_directories(game() / "addons" / "pack");
    fs::create_directory_symlink(t / "outside", game() / "addons" / "pack" / "resource");
    fs::create_symlink("loop", game() / "loop");
  }

  fs::path game() const { return t / "library" / "steamapps" / "common" / "dota 2 beta" / "game"; }
  fs::path linked_game() const { return t / "linked-library" / "steamapps" / "common" / "dota 2 beta" / "game"; }

  TempDir t;
};

TEST_F(RealPaths, AFolderIsInsideTheGameWhereItReallyLies) {
  struct Case {
    const char* what;
    fs::path game;
    fs::path folder;
    bool inside;
  };
  const std::vector<Case> cases = {
      {"a folder of the game", game(), game() / "dota", true},
      {"one still to be made", game(), game() / "dota_dutch", true},
      {"deeper, still to be made", game(), game() / "dota_dutch_addons" / "pack" / "resource", true},
      {"the game reached through a linked library", linked_game(), linked_game() / "dota_dutch", true},
      {"one side through the link, one not", linked_game(), game() / "dota", true},
      {"the other way round", game(), linked_game() / "dota_dutch", true},
      {"a link to another folder of the game", game(), game() / "to_dota", true},
      {"a link out", game(), game() / "to_outside", false},
      {"a relative link out", game(), game() / "relative_out", false},
      {"a link to a folder that is not there yet", game(), game() / "dangling", false},
      {"below a link out, still to be made", game(), game() / "to_outside" / "new", false},
      {"below a folder whose part is a link out", game(), game() / "addons" / "pack" / "resource" / "loc", false},
      {"a link to the game folder itself", game(), game() / "itself", false},
      {"up and back into the game", game(), game() / "up" / "game" / "dota", true},
      {"up and beside the game", game(), game() / "up" / "bin", false},
      {"\"..\" taken after the link, as the system takes it", game(), game() / "deep" / ".." / "dota", false},
      {"\"..\" out of the game", game(), game() / "dota" / ".." / ".." / "bin", false},
      {"a loop of links", game(), game() / "loop", false},
      {"the game folder itself", game(), game(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(really_inside(c.game, c.folder), c.inside) << c.what;
    EXPECT_EQ(check_in_game(c.game, c.folder).has_value(), c.inside) << c.what;
  }
}

TEST_F(RealPaths, WhereALinkLeads) {
  const fs::path outside = fs::canonical(t / "outside");
  EXPECT_EQ(real_path(game() / "to_outside"), outside);
  EXPECT_EQ(real_path(game() / "relative_out" / "sub" / "new" / "deeper"), outside / "sub" / "new" / "deeper");
  EXPECT_EQ(real_path(game() / "dangling"), outside / "not-yet");
  EXPECT_EQ(real_path(linked_game() / "to_dota"), fs::canonical(game() / "dota"));
  const auto loop = real_path(game() / "loop");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), std::errc::too_many_symbolic_link_levels);
}

// The refusal names the folder as the program would use it and where it really leads, in the
// user's language.
TEST_F(RealPaths, TheRefusalNamesTheFolderAndWhereItLeads) {
  const fs::path folder = game() / "addons" / "pack" / "resource" / "localization";
  const std::string where = path_string(fs::canonical(t / "outside") / "localization");
  i18n::set_lang("en");
  auto refused = check_in_game(game(), folder);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, FsErrorKind::Other);
  EXPECT_EQ(refused.error().text, "The folder " + path_string(folder) + " leads outside the game folder, to " + where +
                                      ". Zelvora doesn't write or delete anything there — replace the link with an "
                                      "ordinary folder.");
  i18n::set_lang("ru");
  refused = check_in_game(game(), folder);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Папка " + path_string(folder) + " ведёт за пределы папки игры, в " + where +
                                      ". Zelvora ничего там не пишет и не удаляет — замени ссылку обычной папкой.");

  const auto looped = check_in_game(game(), game() / "loop" / "x");
  ASSERT_FALSE(looped);
  EXPECT_NE(looped.error().text.find(path_string(game() / "loop" / "x")), std::string::npos) << looped.error().text;
}

}  // namespace
}  // namespace zelv::fsutil

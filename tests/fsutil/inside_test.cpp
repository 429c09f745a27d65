/*
 * Tests the checks that decide whether a folder really lies inside the game folder: really_inside,
 * real_path, check_in_game and check_place_in_game. A fixture builds, in a temporary folder, a
 * game folder under a library, a second path to it through a linked library, a folder outside it,
 * and links leading in, out, nowhere and in a loop. Each case checks really_inside and
 * check_in_game against the same expected answer, so the two must agree. Refusal texts depend on
 * the language set through i18n::set_lang, which each test sets itself before comparing.
 */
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
    // Resolved from the link's own folder, five ".." steps climb game, "dota 2 beta", common,
    // steamapps and library, so the target is t/outside.
    fs::create_directory_symlink("../../../../../outside", game() / "relative_out");
    // The target does not exist, yet real_path still resolves it to outside/not-yet, so it counts
    // as a link out.
    fs::create_directory_symlink(t / "outside" / "not-yet", game() / "dangling");
    fs::create_directory_symlink("dota", game() / "to_dota");
    // "." makes the link lead back to the game folder itself, and ".." below makes it lead to
    // "dota 2 beta", one level above the game.
    fs::create_directory_symlink(".", game() / "itself");
    fs::create_directory_symlink("..", game() / "up");
    fs::create_directory_symlink(t / "outside" / "sub", game() / "deep");
    fs::create_directories(game() / "addons" / "pack");
    fs::create_directory_symlink(t / "outside", game() / "addons" / "pack" / "resource");
    // A link that names itself, so resolving it fails with too_many_symbolic_link_levels.
    fs::create_symlink("loop", game() / "loop");
    // A link inside the game to a missing folder, and a link to that link; check_in_game accepts
    // both, but check_place_in_game refuses them.
    fs::create_directory_symlink("not-there", game() / "nowhere");
    fs::create_directory_symlink(game() / "nowhere", game() / "to_nowhere");
  }

  fs::path game() const { return t / "library" / "steamapps" / "common" / "dota 2 beta" / "game"; }
  // The same game folder, reached through the directory link made in SetUp.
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
  // "deep/../dota" is outside because ".." is applied after deep resolves to t/outside/sub, giving
  // t/outside/dota. The game folder itself, directly or through "itself", does not count as inside
  // it.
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
  // sub exists behind the link, while new and deeper do not; the existing part is resolved and the
  // missing tail is kept as written.
  EXPECT_EQ(real_path(game() / "relative_out" / "sub" / "new" / "deeper"), outside / "sub" / "new" / "deeper");
  EXPECT_EQ(real_path(game() / "dangling"), outside / "not-yet");
  EXPECT_EQ(real_path(linked_game() / "to_dota"), fs::canonical(game() / "dota"));
  const auto loop = real_path(game() / "loop");
  // real_path returns an error rather than a path when resolution loops.
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), std::errc::too_many_symbolic_link_levels);
}

// The refusal names the link the user has to replace, the first folder on the way from the game
// folder that leads out of it, not the folder behind it, and where that link leads, in the user's
// language.
TEST_F(RealPaths, TheRefusalNamesTheLinkOnTheWayAndWhereItLeads) {
  // The link lies two levels below the game, and the checked folder two levels below the link, so
  // the refusal must name a folder on the way, not the one asked about.
  const fs::path link = game() / "addons" / "pack" / "resource";
  const std::string where = path_string(fs::canonical(t / "outside"));
  i18n::set_lang("en");
  auto refused = check_in_game(game(), link / "localization" / "deeper");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, FsErrorKind::Other);
  EXPECT_EQ(refused.error().text, "The folder " + path_string(link) + " leads outside the game folder, to " + where +
                                      ". Zelvora doesn't write or delete anything there — replace the link with an "
                                      "ordinary folder.");
  // From here on the language stays Russian, and the case table below compares against Russian
  // text.
  i18n::set_lang("ru");
  refused = check_in_game(game(), link / "localization");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Папка " + path_string(link) + " ведёт за пределы папки игры, в " + where +
                                      ". Zelvora ничего там не пишет и не удаляет — замени ссылку обычной папкой.");

  struct Case {
    const char* what;
    fs::path folder;
    fs::path named;
    fs::path leads_to;
  };
  const fs::path outside = fs::canonical(t / "outside");
  // Where no link is on the way, the folder is named as given and its resolved place is given as
  // the destination. A folder reached through the linked library is also named as given, not
  // rewritten to the game's own path.
  const std::vector<Case> cases = {
      {"the link itself", game() / "to_outside", game() / "to_outside", outside},
      {"below a relative link", game() / "relative_out" / "sub" / "x", game() / "relative_out", outside},
      {"a link to nothing out of the game", game() / "dangling" / "x", game() / "dangling", outside / "not-yet"},
      {"a link to the game folder itself", game() / "itself", game() / "itself", fs::canonical(game())},
      {"\"..\" out of the game: no link to name", game() / "dota" / ".." / ".." / "bin",
       game() / "dota" / ".." / ".." / "bin", fs::canonical(game().parent_path()) / "bin"},
      {"the game through another path: the folder as named", linked_game() / "to_outside", linked_game() / "to_outside",
       outside},
  };
  for (const auto& c : cases) {
    refused = check_in_game(game(), c.folder);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error().text, "Папка " + path_string(c.named) + " ведёт за пределы папки игры, в " +
                                        path_string(c.leads_to) +
                                        ". Zelvora ничего там не пишет и не удаляет — замени ссылку обычной папкой.")
        << c.what;
  }

  // For a loop only the presence of the asked path in the text is checked, not the whole wording.
  const auto looped = check_in_game(game(), game() / "loop" / "x");
  ASSERT_FALSE(looped);
  EXPECT_NE(looped.error().text.find(path_string(game() / "loop" / "x")), std::string::npos) << looped.error().text;
}

// A folder to be made or written into: a link inside the game that leads nowhere cannot be made
// into it and is named with where it points; one leading nowhere out of the game is a link out.
TEST_F(RealPaths, AFolderToWriteIntoHasNoLinkToNothingOnTheWay) {
  // The link's target as the link states it; no canonical form is taken because the target is
  // missing.
  const std::string nowhere = path_string(game() / "not-there");
  struct Case {
    const char* what;
    fs::path folder;
    std::string refusal;  // "" where it may be written into
  };
  const std::vector<Case> cases = {
      {"a folder of the game", game() / "dota" / "cfg", ""},
      {"one still to be made, deeper", game() / "dota_dutch_addons" / "pack" / "resource", ""},
      {"a link to another folder of the game", game() / "to_dota" / "cfg", ""},
      {"a link to nothing inside the game", game() / "nowhere",
       "Папка " + path_string(game() / "nowhere") + " — ссылка на " + nowhere +
           ", а там ничего нет. Zelvora не пишет через такую ссылку — замени её обычной папкой или удали."},
      {"below it", game() / "nowhere" / "resource",
       "Папка " + path_string(game() / "nowhere") + " — ссылка на " + nowhere +
           ", а там ничего нет. Zelvora не пишет через такую ссылку — замени её обычной папкой или удали."},
      {"a link to that link", game() / "to_nowhere",
       "Папка " + path_string(game() / "to_nowhere") + " — ссылка на " + nowhere +
           ", а там ничего нет. Zelvora не пишет через такую ссылку — замени её обычной папкой или удали."},
      {"a link to nothing out of the game", game() / "dangling",
       check_in_game(game(), game() / "dangling").error().text},
  };
  for (const auto& c : cases) {
    // Every case without a refusal must also pass check_in_game, so check_place_in_game is only
    // ever stricter.
    EXPECT_TRUE(check_in_game(game(), c.folder).has_value() || !c.refusal.empty()) << c.what;
    const auto checked = check_place_in_game(game(), c.folder);
    EXPECT_EQ(checked.has_value(), c.refusal.empty()) << c.what;
    if (!checked) {
      EXPECT_EQ(checked.error().text, c.refusal) << c.what;
    }
  }
  i18n::set_lang("en");
  const auto refused = check_place_in_game(game(), game() / "nowhere");
  // Russian is set back before the assertions, so a failing ASSERT does not leave English for
  // later tests.
  i18n::set_lang("ru");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "The folder " + path_string(game() / "nowhere") + " is a link to " + nowhere +
                                      ", and there is nothing there. Zelvora doesn't write through such a link — "
                                      "replace it with an ordinary folder or delete it.");
}

}  // namespace
}  // namespace zelv::fsutil

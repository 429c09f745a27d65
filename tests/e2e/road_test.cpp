// A new user's road through the real program, clicking as the user does: a first start on a fresh data
// folder (named relative to the working folder) beside a fake Steam and game, the first-start steps (the game found,
// the launch option written into Steam's file), a mod file and a zip added and placed in the game after the delay, a
// profile made and switched on, changes that wait while the game runs, an undo from the history, and the mods taken out
// of the game, which is then exactly as it was. The road's screens are saved in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "core/fsutil/fsutil.hpp"
#include "support/e2e_app.hpp"
#include "support/fake_steam.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"
#include "support/zip_builder.hpp"

namespace zelv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits are generous: the whole test suite may run beside these tests on a small machine.

// Every entry under the folder: a file's SHA-256, "dir" for a folder. While the program still moves
// files, an entry can be gone before the walk reaches it: the walk is then taken again.
std::map<std::string, std::string> listing(const fs::path& root) {
  for (int tries = 0;; ++tries) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string rel = it->path().lexically_relative(root).generic_string();
      std::error_code kind;
      out[rel] = it->is_directory(kind) ? "dir" : fsutil::sha256_file(it->path()).value_or("unreadable");
    }
    if (!ec || ec != std::errc::no_such_file_or_directory || tries == 100) {
      EXPECT_FALSE(ec) << root << ": " << ec.message();
      return out;
    }
  }
}

const std::string kStatus = "document.querySelector('.status-title').textContent";
const std::string kRows =
    "[...document.querySelectorAll('.mod-row')].map((r) => [r.querySelector('.row-title').textContent,"
    " r.querySelector('.switch').getAttribute('aria-checked')])";

class RoadE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  TempDir dir_;
};

TEST_F(RoadE2e, NewUserFromFirstStartToACleanGame) {
  FakeSteam steam(dir_ / "machine");
  // The game's own English texts, which the mods' folder of another language needs.
  const fs::path game = steam.install_game(steam.dir(), game_with_sample_texts());
  const fs::path localconfig = steam.add_user("1001", localconfig_vdf(std::nullopt));
  const fs::path vpk =
      VpkBuilder().add("materials/test/pudge.vmat_c", std::string(4096, 'p')).write(dir_ / "in", "Pudge");
  const fs::path zip = dir_ / "in" / "Hat pack.zip";
  ZipBuilder()
      .add("hat/pak01_dir.vpk", VpkBuilder().add("materials/test/hat.vmat_c", std::string(2048, 'h')).dir_bytes())
      .write(zip);
  const auto untouched = listing(game);
  const fs::path answers = dir_ / "answers", running = dir_ / "dota-running";
  const fs::path shots = fs::path(ZELV_EXE).parent_path() / "road-shots";
  fs::remove_all(shots);
  const auto shot = [&](E2eApp& app, const std::string& name) {
    EXPECT_TRUE(app.wait_animations_done()) << name;
    EXPECT_TRUE(app.screenshot(shots / (name + ".png"))) << name;
  };

  // The data folder is given relative to the folder the program starts in: the game and Steam are then
  // still handed absolute paths.
  E2eApp app(ZELV_EXE, "data", dir_ / "home",
             {{"ZELV_STEAM_DIR", steam.dir().string()},
              {"ZELV_FAKE_STEAM_RUNNING", (dir_ / "steam-running").string()},
              {"ZELV_FAKE_RUNNING", running.string()},
              {"ZELV_DIALOG_ANSWERS", answers.string()}},
             dir_.path());
  ASSERT_EQ(app.error(), "");

  // First start: English, and the first-start steps, which found the game through Steam.
  ASSERT_EQ(app.wait_for_value("document.documentElement.lang", "en", kWait), "en");
  ASSERT_EQ(app.wait_for_value("document.querySelector('.onboarding .ob-check b').textContent", "Dota 2 found", kWait),
            "Dota 2 found");
  shot(app, "01-first-start");
  ASSERT_EQ(app.click("document.querySelector('.onboarding .ob-next')", kWait), "");
  // The mods need a launch option: the program writes it into Steam's file (Steam is not running).
  ASSERT_EQ(app.click(by_text(".onboarding .btn", "Set it for me"), kWait), "");
  EXPECT_EQ(app.wait_for_value("document.querySelector('.onboarding .ob-check b').textContent",
                               "The launch option is set", kWait),
            "The launch option is set");
  EXPECT_NE(read_file(localconfig).find("-language"), std::string::npos) << read_file(localconfig);
  shot(app, "02-launch-option");
  ASSERT_EQ(app.click("document.querySelector('.onboarding .ob-next')", kWait), "");
  ASSERT_EQ(app.click(by_text(".onboarding .ob-next", "Start"), kWait), "");
  ASSERT_EQ(app.wait_for_value("document.querySelector('.onboarding') === null", true, kWait), true);

  // A mod file and a zip added from the mods page: both come in switched on and reach the game.
  write_file(answers, vpk.string() + "\n" + zip.string() + "\n");
  ASSERT_EQ(app.click(nav("mods"), kWait), "");
  ASSERT_EQ(app.click(by_text(".btn.primary", "Add"), kWait), "");
  ASSERT_EQ(app.click(by_text(".menu-item", "Files from this PC…"), kWait), "");
  const json::Value both_on =
      json::Value::array({json::Value::array({"Hat pack", "true"}), json::Value::array({"Pudge", "true"})});
  ASSERT_EQ(app.wait_for_value(kRows + ".sort()", both_on, kWait), both_on) << app.log();
  ASSERT_EQ(app.wait_for_value(kStatus, "Mods loaded", kWait), "Mods loaded") << app.call("view")["status"].dump();
  // The language folder with a package per mod and one of the game's English texts.
  EXPECT_TRUE(eventually([&] { return listing(game).size() == untouched.size() + 4; }))
      << testing::PrintToString(listing(game));
  const auto placed = listing(game);
  shot(app, "03-mods-placed");

  // A profile made from scratch and switched on: none of its mods are on, so the game is clean again.
  ASSERT_EQ(app.click(nav("profiles"), kWait), "");
  ASSERT_EQ(app.click(by_text(".btn.primary", "New profile"), kWait), "");
  ASSERT_EQ(app.type("document.querySelector('.sheet .field')", "Ranked", kWait), "");
  ASSERT_EQ(app.click(by_text(".sheet .btn.primary", "Create"), kWait), "");
  const std::string ranked =
      "[...document.querySelectorAll('.profile-card')].find((c) => c.querySelector('.pcard-name').textContent === "
      "'Ranked')";
  ASSERT_EQ(app.click(ranked + ".querySelector('.pcard-foot .btn')", kWait), "");
  EXPECT_EQ(app.wait_for_value(ranked + ".classList.contains('active')", true, kWait), true);
  EXPECT_EQ(app.wait_for_value(kStatus, "Clean Dota", kWait), "Clean Dota");
  // The mods' files leave the game; the language folder keeps the game's English texts.
  EXPECT_TRUE(eventually([&] { return listing(game).size() < placed.size(); }))
      << testing::PrintToString(listing(game));
  const auto clean = listing(game);
  EXPECT_EQ(clean.size(), untouched.size() + 2) << testing::PrintToString(clean);
  shot(app, "04-profile");

  // The game runs: switching back to the main profile waits until it exits, then reaches the game.
  write_file(running, "1");
  EXPECT_EQ(app.wait_for_value(kStatus, "Dota is running", kWait), "Dota is running");
  const std::string main_card =
      "[...document.querySelectorAll('.profile-card')].find((c) => c.querySelector('.pcard-name').textContent === "
      "'Main')";
  ASSERT_EQ(app.click(main_card + ".querySelector('.pcard-foot .btn')", kWait), "");
  EXPECT_EQ(app.wait_for_value("document.querySelector('.status-sub').textContent",
                               "Changes will apply after you exit the game", kWait),
            "Changes will apply after you exit the game");
  EXPECT_EQ(listing(game), clean);
  shot(app, "05-waiting-for-the-game");
  fs::remove(running);
  EXPECT_EQ(app.wait_for_value(kStatus, "Mods loaded", kWait), "Mods loaded");
  EXPECT_TRUE(eventually([&] { return listing(game).size() == placed.size(); }))
      << testing::PrintToString(listing(game));

  // Undone from the history: the last change (the profile switch) is taken back.
  ASSERT_EQ(app.click(nav("mods"), kWait), "");
  ASSERT_EQ(app.click("document.querySelector('.tb-group .icon-btn:last-child')", kWait), "");
  ASSERT_EQ(app.click(by_text(".menu-item", "Change history…"), kWait), "");
  shot(app, "06-history");
  ASSERT_EQ(app.click("document.querySelector('.history-row .btn.primary')", kWait), "");
  EXPECT_EQ(app.wait_for_value(kStatus, "Clean Dota", kWait), "Clean Dota");
  EXPECT_TRUE(eventually([&] { return listing(game) == clean; })) << testing::PrintToString(listing(game));
  ASSERT_EQ(app.click(nav("profiles"), kWait), "");
  EXPECT_EQ(app.wait_for_value(ranked + ".classList.contains('active')", true, kWait), true);

  // Back on the main profile, then every mod taken out of the game from the settings: the game folder is
  // exactly as it was before the program first saw it.
  ASSERT_EQ(app.click(main_card + ".querySelector('.pcard-foot .btn')", kWait), "");
  EXPECT_EQ(app.wait_for_value(kStatus, "Mods loaded", kWait), "Mods loaded");
  EXPECT_TRUE(eventually([&] { return listing(game).size() == placed.size(); }))
      << testing::PrintToString(listing(game));
  ASSERT_EQ(app.click(nav("settings"), kWait), "");
  ASSERT_EQ(app.click(by_text(".btn.danger", "Remove"), kWait), "");
  shot(app, "07-remove-from-game");
  ASSERT_EQ(app.click(by_text(".sheet .btn.danger", "Remove"), kWait), "");
  EXPECT_TRUE(eventually([&] { return listing(game) == untouched; }));
  EXPECT_EQ(listing(game), untouched);
  shot(app, "08-clean-game");
  EXPECT_TRUE(fs::exists(dir_ / "data" / "state.json"));
}

}  // namespace
}  // namespace zelv::test

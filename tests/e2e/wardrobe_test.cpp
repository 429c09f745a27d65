// The running program's wardrobe against a catalog served on the loopback: a mod downloaded from its
// card through the page reaches the library, the mods page and the fake game, and the card then says
// it is worn.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/library/records.hpp"
#include "support/catalog_mirror.hpp"
#include "support/e2e_app.hpp"
#include "support/fake_steam.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {
namespace fs = std::filesystem;

class WardrobeE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
    game_ = steam_.install_game(steam_.dir());
    library::State state = library::default_state();
    state.settings.uiLang = "ru";
    state.settings.other_keys["look21"] = true;
    state.settings.mount = "gameinfo";
    state.migrated = true;
    write_data_dir(dir_ / "data", state);
  }

  TempDir dir_;
  FakeSteam steam_{dir_ / "machine"};
  fs::path game_;
  CatalogMirror mirror_;
};

TEST_F(WardrobeE2e, ACatalogModDownloadedFromItsCardReachesTheLibraryAndTheGame) {
  E2eApp app(ZELV_EXE, dir_ / "data", dir_ / "home",
             E2eApp::Env{{"ZELV_GAME_DIR", game_.string()}, {"ZELV_CATALOG_BASE", mirror_.base()}});
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for("!!(window.__nav && document.querySelector('.nav-item.active'))"), true);
  app.execute("window.__nav('wardrobe', 'cat=huds');");
  const std::string card = "document.querySelector('.ccard[data-id^=\"huds/\"][data-id$=\"/Clean HUD\"]')";
  ASSERT_EQ(app.wait_for(card + " !== null", std::chrono::seconds(20)), true) << app.log();
  EXPECT_EQ(app.execute("return " + card + ".querySelector('.ccard-actions').textContent;"), "Скачать");

  // The second variant, chosen on the card, is the one downloaded.
  app.execute(card + ".querySelectorAll('.variant')[1].click();");
  ASSERT_EQ(app.wait_for(card + ".querySelectorAll('.variant')[1].classList.contains('active')"), true);
  app.execute(card + ".querySelector('.ccard-actions button').click();");

  // Imported switched on: the card says so, and the package reaches the game.
  EXPECT_EQ(app.wait_for(card + ".querySelector('.ccard-actions').textContent === 'Надето'", std::chrono::seconds(30)),
            true)
      << app.log();
  const json::Value view = app.call("view");
  ASSERT_EQ(view["mods"].size(), 1u) << view.dump();
  EXPECT_EQ(view["mods"][0]["catalogKey"], "huds/Clean HUD Light.vpk");
  EXPECT_EQ(view["mods"][0]["enabled"], true);
  EXPECT_TRUE(wait_for_file(game_ / "dota_123" / "pak02_dir.vpk", true)) << app.log();

  // The mods page lists it.
  app.execute("window.__nav('mods');");
  EXPECT_EQ(app.wait_for(
                "[...document.querySelectorAll('.mod-row .row-title')].some(e => e.textContent.includes('Clean HUD'))"),
            true);
}

}  // namespace
}  // namespace zelv::test

// The running program's wardrobe against a catalog served on the loopback: a mod downloaded from its
// card through the page reaches the library, the mods page and the fake game, and the card then says
// it is worn; the item sheet and a sheet taller than the window keep their actions in view.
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

// The topmost sheet's action rows: what keeps one of them from being seen and pressed as the sheet
// opens (out of the sheet's box, closer than its 22px to the bottom edge, or a button's middle
// covered), and whether the sheet scrolls.
constexpr const char* kSheetActions = R"(
  const overlay = [...document.querySelectorAll('.overlay:not(.hide)')].at(-1);
  const sheet = overlay && overlay.querySelector(':scope > .sheet');
  if (!sheet) return 'no sheet';
  const s = sheet.getBoundingClientRect();
  const rows = [...sheet.querySelectorAll('.actions, .sheet-actions, .ob-foot')];
  const faults = rows.length ? [] : ['no action row'];
  for (const row of rows) {
    const r = row.getBoundingClientRect();
    if (r.top < s.top || r.left < s.left || r.right > s.right || r.bottom > s.bottom - 21)
      faults.push('row at ' + JSON.stringify(r) + ' in ' + JSON.stringify(s));
    for (const b of row.querySelectorAll('button')) {
      const q = b.getBoundingClientRect();
      const hit = document.elementFromPoint(q.left + q.width / 2, q.top + q.height / 2);
      if (!hit || !b.contains(hit)) faults.push(b.textContent + ' covered by ' + (hit ? hit.className : 'nothing'));
    }
  }
  return [sheet.scrollTop, sheet.classList.contains('scrolls'), faults];
)";

TEST_F(WardrobeE2e, SheetsKeepTheirActionsInViewInTheSmallestWindow) {
  // The item sheet (its picture gives up height first) and the version history, taller than any
  // window (it scrolls under its action row), at 1024x640 in both languages.
  library::State state = library::default_state();
  state.settings.ui = "glass";
  state.settings.other_keys["look21"] = true;
  state.settings.other_keys["onboarded"] = true;
  state.settings.mount = "gameinfo";
  state.migrated = true;
  write_data_dir(dir_ / "data", state);
  E2eApp app(ZELV_EXE, dir_ / "data", dir_ / "home",
             E2eApp::Env{{"ZELV_GAME_DIR", game_.string()}, {"ZELV_CATALOG_BASE", mirror_.base()}});
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(kBooted), true);
  // The window is shown once the page has drawn itself; until then it has no size to change.
  ASSERT_TRUE(eventually([&] { return app.command("GET", "/window/rect").value("width", 0) > 0; }));
  app.command("POST", "/window/rect", json::Value{{"width", 1024}, {"height", 640}});
  ASSERT_EQ(app.wait_for_value("[innerWidth, innerHeight]", json::Value{1024, 640}), (json::Value{1024, 640}));
  const fs::path shots = fs::path(ZELV_EXE).parent_path() / "ui-shots";
  auto look_at = [&](const std::string& name, bool scrolls) {
    // The sheet's entrance may still be under way in the engine after the page's animations report
    // done (it springs past its place): the whole row must come to stand in view, and a row that stays
    // out of it fails with where it stands.
    EXPECT_TRUE(app.wait_animations_done());
    const json::Value whole{0, scrolls, json::Value::array()};
    EXPECT_EQ(app.wait_for_value(std::string("(() => {") + kSheetActions + "})()", whole), whole) << name;
    EXPECT_TRUE(app.screenshot(shots / ("sheet-actions-" + name + ".png")));
  };
  for (const std::string lang : {"ru", "en"}) {
    SCOPED_TRACE(lang);
    // A new language loads the page anew; the start's own what's-new sheet is closed first.
    app.call("markSeen");
    app.call("updateSettings", json::Value::array({json::Value{{"uiLang", lang}}}));
    ASSERT_EQ(app.wait_for("document.documentElement.lang === '" + lang +
                           "' && document.querySelector('.nav-item.active') !== null"),
              true);
    app.execute("window.__nav('wardrobe', 'cat=huds');");
    const std::string card = "document.querySelector('.ccard[data-id^=\"huds/\"][data-id$=\"/Clean HUD\"]')";
    ASSERT_EQ(app.wait_for(card + " !== null", std::chrono::seconds(20)), true) << app.log();
    ASSERT_EQ(app.click(card), "");
    ASSERT_EQ(app.wait_for("document.querySelector('.overlay.show .sheet .item-body .actions') !== null"), true);
    look_at("item-" + lang, false);
    ASSERT_EQ(app.click("document.querySelector('.sheet .icon-btn.floating')"), "");
    ASSERT_EQ(app.wait_for("!document.querySelector('.overlay')"), true);

    app.execute("window.__nav('settings');");
    ASSERT_EQ(app.click("document.querySelector('.btn-pair .btn:last-child')", std::chrono::seconds(20)), "");
    ASSERT_EQ(app.wait_for("document.querySelector('.overlay.show .sheet .whatsnew h4') !== null"), true);
    look_at("history-" + lang, true);
    ASSERT_EQ(app.click("document.querySelector('.sheet .actions .btn.primary')"), "");
    ASSERT_EQ(app.wait_for("!document.querySelector('.overlay')"), true);
  }
}

}  // namespace
}  // namespace zelv::test

// The page in the real program: a mod dropped onto the window is imported, switched on, placed in the
// fake game after the delay, undone and removed through the mods page; and a picture of every look
// in both themes from the real web view, which also keeps to the program's own origin.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/library/records.hpp"
#include "support/e2e_app.hpp"
#include "support/fake_steam.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits are generous: the whole test suite may run beside these tests on a small machine.

// The pak files the program placed in the mount folder.
int placed_paks(const fs::path& folder) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const auto name = e.path().filename().string();
    if (name.starts_with("pak") && name.ends_with("_dir.vpk")) ++n;
  }
  return n;
}

class PagesE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  TempDir dir_;
};

TEST_F(PagesE2e, DroppedModIsSwitchedOnPlacedUndoneAndRemoved) {
  FakeSteam steam(dir_ / "root");
  const fs::path game = steam.install_game(steam.dir());
  const fs::path mod =
      VpkBuilder().add("materials/test/pudge.vmat_c", std::string(4096, 'x')).write(dir_ / "in", "pudge");
  library::State state;
  state.settings.uiLang = "ru";
  state.settings.mount = "gameinfo";
  write_data_dir(dir_ / "data", state);
  E2eApp app(ZELV_EXE, dir_ / "data", dir_ / "home",
             {{"ZELV_GAME_DIR", game.string()},
              {"ZELV_STEAM_DIR", steam.dir().string()},
              {"ZELV_FAKE_RUNNING", (dir_ / "dota-running").string()}});
  ASSERT_EQ(app.error(), "");
  // The frame has started (it opens the home page last).
  ASSERT_EQ(app.wait_for("document.querySelector('.nav-item.active') !== null", kWait), true);

  // A drop of the file anywhere but a drop target: the frame opens the mods page and imports it.
  app.execute("window.__zelvDispatch('drag-drop', {paths: [arguments[0]], position: null}); return null;",
              {mod.string()});
  ASSERT_EQ(app.wait_for_value("[document.querySelector('.nav-item.active').dataset.page,"
                               " [...document.querySelectorAll('.mod-row .row-title')].map((t) => t.textContent)]",
                               json::Value::array({"mods", json::Value::array({"pudge"})}), kWait),
            json::Value::array({"mods", json::Value::array({"pudge"})}));
  const fs::path folder = game / state.settings.modFolder;
  const std::string sw = "document.querySelector('.mod-row .switch')";
  const std::string checked = sw + ".getAttribute('aria-checked')";
  const std::string status = "document.querySelector('.status-title').textContent";
  // A new mod comes in switched on, and the game receives it.
  EXPECT_EQ(app.wait_for_value(checked, "true", kWait), "true");
  EXPECT_TRUE(eventually([&] { return placed_paks(folder) == 1; })) << app.log();

  // Switched off and on again in the page: the game follows once the short delay has passed, and the
  // status says so once the sync has ended (the file moves before the sync records its end).
  app.execute(sw + ".click(); return null;");
  EXPECT_TRUE(eventually([&] { return placed_paks(folder) == 0; })) << app.log();
  EXPECT_EQ(app.wait_for_value(status, "Чистая Dota", kWait), "Чистая Dota");
  app.execute(sw + ".click(); return null;");
  EXPECT_TRUE(eventually([&] { return placed_paks(folder) == 1; })) << app.log();
  EXPECT_EQ(app.wait_for_value(checked, "true", kWait), "true");
  EXPECT_EQ(app.wait_for_value(status, "Моды подключены", kWait), "Моды подключены");

  // The undo button restores the library before that switch, and the game follows.
  const std::string undo = "document.querySelector('.tb-group .icon-btn')";
  ASSERT_EQ(app.wait_for_value("!" + undo + ".disabled", true, kWait), true);
  app.execute(undo + ".click(); return null;");
  EXPECT_EQ(app.wait_for_value(checked, "false", kWait), "false");
  EXPECT_TRUE(eventually([&] { return placed_paks(folder) == 0; })) << app.log();

  // Removed through the row menu and its confirmation.
  app.execute(
      "const r = document.querySelector('.mod-row').getBoundingClientRect();"
      "document.querySelector('.mod-row').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: r.left "
      "+ 100, clientY: r.top + 10}));"
      "return null;");
  ASSERT_EQ(
      app.wait_for("[...document.querySelectorAll('.menu-item')].some((b) => b.textContent === 'Удалить')", kWait),
      true);
  app.execute(
      "[...document.querySelectorAll('.menu-item')].find((b) => b.textContent === 'Удалить').click(); return null;");
  ASSERT_EQ(app.wait_for("document.querySelector('.sheet .btn.danger') !== null", kWait), true);
  app.execute("document.querySelector('.sheet .btn.danger').click(); return null;");
  EXPECT_EQ(
      app.wait_for(
          "document.querySelectorAll('.mod-row').length === 0 && document.querySelector('.empty-title').textContent",
          kWait),
      "Здесь пока пусто");
}

TEST_F(PagesE2e, EveryLookInBothThemesStaysInsideTheProgram) {
  library::State state;
  state.settings.uiLang = "ru";
  write_data_dir(dir_ / "data", state);
  E2eApp app(ZELV_EXE, dir_ / "data", dir_ / "home");
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for("document.querySelector('.nav-item.active') !== null", kWait), true);
  app.execute("window.__nav('mods'); return null;");
  const fs::path shots = fs::path(ZELV_EXE).parent_path() / "ui-shots";
  fs::create_directories(shots);
  for (const std::string theme : {"light", "dark"}) {
    for (const std::string look : {"kestrow", "glass", "classic", "dota", "float"}) {
      SCOPED_TRACE(look + " " + theme);
      app.call("updateSettings", json::Value::array({json::Value{{"ui", look}, {"theme", theme}}}));
      ASSERT_EQ(app.wait_for("document.documentElement.dataset.ui === '" + look + "'", kWait), true);
      ASSERT_TRUE(app.wait_animations_done());
      ASSERT_TRUE(app.screenshot(shots / ("window-" + look + "-" + theme + ".png")));
    }
  }
  // Everything the page loaded came from the program itself, the typeface included.
  EXPECT_EQ(app.execute("return performance.getEntriesByType('resource').map((e) => e.name)"
                        ".filter((u) => u && !u.startsWith('zelvora://app/') && !u.startsWith('data:'))"),
            json::Value::array());
  EXPECT_EQ(app.execute_async("document.fonts.ready.then(() => arguments[0]([...document.fonts].some((f) => "
                              "f.family.replace(/\"/g, '') === 'InterV' && f.status === 'loaded')))"),
            true);
}

}  // namespace
}  // namespace zelv::test

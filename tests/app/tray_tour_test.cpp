/*
 * Tests the tray model's pure functions (status text, change key and menu) and the screenshot
 * tour. The tour splits a comma list into pages, sends one navigation script per page, writes
 * current.txt before each snapshot and done.txt at the end, then quits. TourWindow records the
 * scripts and, at each snapshot, what current.txt held at that moment. Sleeps go through an
 * injected function, so tests can sum the pauses and flip ui_ready mid-tour without real waiting.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/tour.hpp"
#include "app/tray_model.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

namespace zelv::app {
namespace {

// Builds a view with only status and totals members. totals defaults to zero enabled mods.
json::Value view_with(const char* status_json, const char* totals_json = R"({"enabled":0})") {
  json::Value v = json::Value::object();
  v["status"] = json::Value::parse(status_json);
  v["totals"] = json::Value::parse(totals_json);
  return v;
}

// A missing found, or one that is not the boolean true ("yes" fails), reads as not found whatever
// the totals. A launch.required that is not a string leaves only the text before the parameter. An
// enabled count of 1.5 reads like 0.
TEST(TrayModel, StatusRows) {
  i18n::set_lang("ru");
  struct Case {
    const char* status;
    const char* totals;
    std::string text;
  };
  const Case cases[] = {
      {R"({})", R"({"enabled":3})", "Dota 2 не найдена"},
      {R"({"found":"yes"})", R"({})", "Dota 2 не найдена"},
      {R"({"found":true,"running":true,"pending":true})", R"({})", "Dota запущена — изменения ждут выхода из игры"},
      {R"({"found":true,"running":true})", R"({})", "Dota запущена"},
      {R"({"found":true,"error":"x"})", R"({})", "Нужна помощь — открой программу"},
      {R"({"found":true,"mount":"language","launch":{"required":"-language x"}})", R"({})",
       "Нужен параметр запуска -language x"},
      {R"({"found":true,"mount":"language","launch":{"required":5}})", R"({})", "Нужен параметр запуска "},
      {R"({"found":true,"connected":true})", R"({"enabled":3})", "Моды подключены · 3 вкл."},
      {R"({"found":true})", R"({"enabled":3})", "Моды не подключены"},
      {R"({"found":true,"connected":true})", R"({"enabled":1.5})", "Все моды выключены"},
      {R"({"found":true,"connected":true})", R"({"enabled":0})", "Все моды выключены"},
  };
  // Each case's status and totals go into the failure message so a failing row can be told apart.
  for (const Case& c : cases)
    EXPECT_EQ(tray_status_text(view_with(c.status, c.totals)), c.text) << c.status << c.totals;
  // An empty view reads as not found, and the tooltip is that text after the program name and a
  // dash.
  EXPECT_EQ(tray_status_text(json::Value::object()), "Dota 2 не найдена");
  EXPECT_EQ(tray_tooltip(json::Value::object()), "Zelvora — Dota 2 не найдена");
}

TEST(TrayModel, KeyChangesOnlyWithWhatTheMenuShows) {
  i18n::set_lang("ru");
  json::Value v = view_with(R"({"found":true,"running":false,"modFolder":"/m"})", R"({"enabled":2})");
  v["profiles"] = json::Value::parse(R"([{"id":"p1","name":"Main","count":4}])");
  v["activeProfile"] = "p1";
  v["settings"] = json::Value::parse(R"({"autoRepair":true})");
  v["mods"] = json::Value::parse(R"([{"name":"A"}])");
  // The key is a JSON array that ends in the language and holds the active profile and the
  // profiles array. The mods list is not in it, so renaming a mod keeps the key.
  const std::string key = tray_key(v, "ru");
  EXPECT_EQ(
      key,
      R"(["Моды не подключены",true,false,"p1",[{"id":"p1","name":"Main","count":4}],true,false,false,null,"ru"])");
  struct Case {
    const char* what;
    std::function<void(json::Value&)> change;
    bool same;
  };
  const Case cases[] = {
      {"a mod's name", [](json::Value& x) { x["mods"][0]["name"] = "B"; }, true},
      {"a profile's count", [](json::Value& x) { x["profiles"][0]["count"] = 5; }, false},
      {"the active profile", [](json::Value& x) { x["activeProfile"] = "p2"; }, false},
      {"autoRepair", [](json::Value& x) { x["settings"]["autoRepair"] = false; }, false},
      {"no mods folder", [](json::Value& x) { x["status"]["modFolder"] = nullptr; }, false},
      {"an update ready",
       [](json::Value& x) { x["update"] = json::Value::parse(R"({"status":"ready","version":"2"})"); }, false},
      {"the game running", [](json::Value& x) { x["status"]["running"] = true; }, false},
  };
  // Each change is made to a fresh copy of v, so every case is compared with the base key alone.
  for (const Case& c : cases) {
    json::Value w = v;
    c.change(w);
    EXPECT_EQ(tray_key(w, "ru") == key, c.same) << c.what;
  }
  // The same view under another language gives another key.
  EXPECT_NE(tray_key(v, "en"), key);
}

// In the expected ids the profile submenu has an empty id. The status row is disabled, and while
// the game runs the launch row shows the running status and is disabled. A null modFolder disables
// openMods.
TEST(TrayModel, MenuItemsAndTheirStates) {
  i18n::set_lang("ru");
  json::Value v = view_with(R"({"found":true,"running":true,"modFolder":null})");
  v["profiles"] = json::Value::parse(
      R"([{"id":"clean","name":"Чистый","builtin":true,"count":0},{"id":"p1","name":"Main","count":4}])");
  v["activeProfile"] = "p1";
  v["update"] = json::Value::parse(R"({"status":"ready","version":"2.3.0"})");
  const auto menu = tray_menu(v);
  std::vector<std::string> ids;
  // Separators are recorded as "-" so the whole layout compares as one list.
  for (const auto& i : menu) ids.push_back(i.kind == TrayItem::Kind::Separator ? "-" : i.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"open", "status", "-", "launch", "", "autoRepair", "-", "openMods", "-",
                                           "update", "-", "quit"}));
  EXPECT_FALSE(menu[1].enabled);
  EXPECT_EQ(menu[3].label, "Dota запущена");
  EXPECT_FALSE(menu[3].enabled);
  ASSERT_EQ(menu[4].children.size(), 2u);
  // The built-in profile is labelled without its count. Others show the name, two spaces and the
  // count in brackets, and carry the id "profile:" plus the profile id.
  EXPECT_EQ(menu[4].children[0].label, "Чистый");
  EXPECT_FALSE(menu[4].children[0].checked);
  EXPECT_EQ(menu[4].children[1].label, "Main  (4)");
  EXPECT_EQ(menu[4].children[1].id, "profile:p1");
  // Only the child whose id matches activeProfile is checked.
  EXPECT_TRUE(menu[4].children[1].checked);
  EXPECT_FALSE(menu[5].checked);
  EXPECT_FALSE(menu[7].enabled);
  EXPECT_EQ(menu[9].label, "Установить обновление 2.3.0");

  // The game found and closed, a mods folder, no update: launch on, no update item.
  json::Value w = view_with(R"({"found":true,"modFolder":"/m"})");
  // Without an update the item and its separator go, leaving ten. Launch is enabled when the game
  // is found and not running.
  const auto plain = tray_menu(w);
  EXPECT_EQ(plain.size(), 10u);
  EXPECT_EQ(plain[3].label, "Запустить Dota");
  EXPECT_TRUE(plain[3].enabled);
  EXPECT_TRUE(plain[7].enabled);
}

// tour_items splits on commas without trimming, so an empty list gives one empty page and ",,"
// gives an empty page in the middle.
TEST(Tour, ItemsAndScripts) {
  struct Case {
    const char* list;
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {"mods,wardrobe", {"mods", "wardrobe"}},
      {"", {""}},
      {"a,,b", {"a", "", "b"}},
      {" mods ", {" mods "}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> pages;
    for (const auto& i : tour_items(c.list)) pages.push_back(i.page);
    EXPECT_EQ(pages, c.pages) << c.list;
  }
  // The text is split at its first colon: "settings:restore:x" gives the page settings and the
  // action "restore:x".
  const auto items = tour_items("settings:restore:x,home");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "settings:restore:x");
  EXPECT_EQ(items[0].action, "restore:x");
  EXPECT_EQ(tour_script(items[0]), R"(window.__nav && window.__nav("settings", "restore:x"))");
  EXPECT_EQ(tour_script(items[1]), R"(window.__nav && window.__nav("home", null))");
  // Quotes, backslashes and newlines in the page are escaped inside the string literal. A missing
  // action becomes null.
  EXPECT_EQ(tour_script({"x", "a\"b\\c</script>\n", std::nullopt}),
            R"(window.__nav && window.__nav("a\"b\\c</script>\n", null))");
  // A wardrobe page pauses 6000 ms and other pages 1800 ms.
  EXPECT_EQ(tour_pause(tour_items("wardrobe")[0]).count(), 6000);
  EXPECT_EQ(tour_pause(items[1]).count(), 1800);
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Records what the tour asks of the window, and what `current.txt` said when each picture was taken.
class TourWindow : public WindowPort {
 public:
  explicit TourWindow(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void show() override {}
  void command(std::string_view) override {}
  void emit_text(std::string_view, std::string) override {}
  void quit() override { ++quits; }
  void set_theme(std::string_view) override {}
  void reload_page() override {}
  void run_script(std::string script) override { scripts.push_back(std::move(script)); }
  // No file is written here. The call records the file name with the current.txt contents at that
  // moment and always reports success.
  bool save_snapshot(const std::filesystem::path& file) override {
    shots.push_back(file.filename().string() + "=" + read_text(folder_ / "current.txt"));
    return true;
  }
  std::vector<std::string> scripts, shots;
  int quits = 0;

 private:
  std::filesystem::path folder_;
};

// Each byte that is not an ASCII letter, digit, underscore or hyphen becomes an underscore. So
// "../../x" gives six underscores before x, and the seven Cyrillic letters of two bytes each give
// fourteen.
TEST(Tour, ShotNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"mods", "01-mods.png"},
      {"", "01-.png"},
      {"../../x", "01-______x.png"},
      {"a b/c", "01-a_b_c.png"},
      {"профиль", "01-______________.png"},
      {"set_tings-2", "01-set_tings-2.png"},
  };
  for (const auto& [page, name] : cases) EXPECT_EQ(tour_shot_name(1, {page, page, std::nullopt}), name) << page;
  // The index is written with two digits.
  EXPECT_EQ(tour_shot_name(12, {"x", "x", std::nullopt}), "12-x.png");
}

TEST(Tour, WalksTheListWritesItsFilesAndQuits) {
  struct Case {
    std::string list;
    std::vector<std::string> scripts, shots;
    long long slept_ms;
  };
  // Sleep totals are the 3000 ms boot pause plus each page's pause. The default list gives five
  // 1800 ms pages and wardrobe at 6000 ms, 18000 in all; the three-item list adds 3 × 1800.
  const Case cases[] = {
      {std::string(kDefaultTourPages),
       {R"(window.__nav && window.__nav("mods", null))", R"(window.__nav && window.__nav("wardrobe", null))",
        R"(window.__nav && window.__nav("profiles", null))", R"(window.__nav && window.__nav("tools", null))",
        R"(window.__nav && window.__nav("settings", null))", R"(window.__nav && window.__nav("support", null))"},
       {"01-mods.png=mods", "02-wardrobe.png=wardrobe", "03-profiles.png=profiles", "04-tools.png=tools",
        "05-settings.png=settings", "06-support.png=support"},
       3000 + 5 * 1800 + 6000},
      {"settings:restore:x,,home",
       {R"(window.__nav && window.__nav("settings", "restore:x"))", R"(window.__nav && window.__nav("", null))",
        R"(window.__nav && window.__nav("home", null))"},
       {"01-settings.png=settings:restore:x", "02-.png=", "03-home.png=home"},
       3000 + 3 * 1800},
      {"", {R"(window.__nav && window.__nav("", null))"}, {"01-.png="}, 3000 + 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    test::TempDir dir;
    // The folder is two levels that do not exist yet, so the tour must create them.
    const auto folder = dir / "shots" / "deep";
    App app;
    // With the page already marked ready, no polling waits are added to the sleep totals.
    app.state.ui_ready = true;
    auto window = std::make_shared<TourWindow>(folder);
    app.window = window;
    long long slept = 0;
    screenshot_tour(app, folder, c.list, [&](std::chrono::milliseconds d) { slept += d.count(); });
    EXPECT_EQ(window->scripts, c.scripts);
    EXPECT_EQ(window->shots, c.shots);
    EXPECT_EQ(slept, c.slept_ms);
    // After the tour, current.txt holds the last item's text, the part after the final comma.
    EXPECT_EQ(read_text(folder / "current.txt"),
              c.list.substr(c.list.rfind(',') == std::string::npos ? 0 : c.list.rfind(',') + 1));
    EXPECT_EQ(read_text(folder / "done.txt"), "1");
    EXPECT_EQ(window->quits, 1);
    EXPECT_TRUE(app.state.quitting);
  }
}

TEST(Tour, FailuresAreIgnoredAndTheProgramStillQuits) {
  test::TempDir dir;
  // A file where the folder should be: nothing can be written.
  std::ofstream(dir / "taken") << "x";
  App app;
  app.state.ui_ready = true;
  auto window = std::make_shared<TourWindow>(dir / "taken");
  app.window = window;
  // The scripts still run and the program quits, while the file in the folder's place keeps its
  // content.
  screenshot_tour(app, dir / "taken", "mods", [](std::chrono::milliseconds) {});
  EXPECT_EQ(window->scripts.size(), 1u);
  EXPECT_EQ(window->quits, 1);
  EXPECT_EQ(read_text(dir / "taken"), "x");
}

// The page starts unready, and the tour polls ui_ready between short sleeps. The fourth sleep sets
// it.
TEST(Tour, WaitsForAPageThatBootsLate) {
  test::TempDir dir;
  App app;
  auto window = std::make_shared<TourWindow>(dir.path());
  app.window = window;
  int naps = 0;
  screenshot_tour(app, dir.path(), "mods", [&](std::chrono::milliseconds) {
    if (++naps == 4) app.state.ui_ready = true;
  });
  // The boot pause, three short waits until the page was ready, the pause on the page.
  EXPECT_EQ(naps, 5);
  EXPECT_EQ(window->scripts.size(), 1u);

  // A page that never boots: the tour still ends.
  App stuck;
  stuck.window = std::make_shared<TourWindow>(dir.path());
  // With no-op sleeps the unready page never changes, yet the tour stops waiting and sets
  // quitting.
  screenshot_tour(stuck, dir.path(), "mods", [](std::chrono::milliseconds) {});
  EXPECT_TRUE(stuck.state.quitting);
}

}  // namespace
}  // namespace zelv::app

/*
 * Checks the JSON view the controller gives the page. It covers the whole answer for a small
 * library, key order included, profile names in another UI language, and the undo, task and
 * randomizer members. It also covers the status block with and without a game folder, the status
 * fingerprint, the coalescing of view events from a burst of requests, and pak slots when the
 * program's own text packages exist. Each test builds a DataFolderController around a library
 * state, edits state under lock_state where needed, and compares f.call results with expected
 * JSON, as parsed trees or compact dumps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "controller/runtime/deadlines.hpp"
#include "controller/game/mounts.hpp"
#include "controller/runtime/tasks.hpp"
#include "controller/catalog/catalog_mirrors.hpp"
#include "controller/wiring/view.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/texts/english_fix.hpp"
#include "data_fixture.hpp"
#include "features/texts.hpp"
#include "support/library_fixtures.hpp"
#include "support/temp_dir.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

using test::kA, test::kB, test::kC;

// Replaces every occurrence from left to right, resuming the search after the inserted text so a
// replacement that contains `from` is not matched again. For example, "@A@-@A@" with "@A@" to "x"
// gives "x-x".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Alpha: a terrain with a preview; Beta: a guessed terrain with two heroes, off; Gamma: a catalog
// hero set whose health check found none of its files. Alpha and Gamma share one game file.
library::State small_library() {
  auto a = test::store_mod(kA, "Alpha", "terrains");
  a.size = 1000;
  a.fileCount = 2;
  a.preview = "preview.webp";
  a.catalogKey = "terrains/alpha.zip";
  // A file source with only its name set; the view shows just its type and name.
  a.source = library::Source{"file",      std::nullopt, std::nullopt,         std::nullopt,
                             "alpha.vpk", std::nullopt, json::Value::object()};
  auto b = test::store_mod(kB, "Beta", "terrains", "guess");
  b.size = 2000;
  b.heroes = {"axe", "pudge"};
  auto c = test::store_mod(kC, "Gamma", "heroes", "catalog");
  c.size = 3000;
  c.fileCount = 2;
  c.heroes = {"axe"};
  c.hasMaps = true;
  c.addedAt = 1700000005000;
  library::Source src;
  src.type = "catalog";
  src.key = "heroes/gamma.zip";
  src.rev = "abc";
  // Extra keys of a source are kept; the view lists "extra":1 inside Gamma's source.
  src.other_keys["extra"] = 1;
  c.source = src;
  auto s = test::state_with({a, b, c});
  // Alpha and Gamma on, Beta off, so the totals show 2 enabled.
  s.profiles[0].enabled = {kA, kC};
  library::HealthState health;
  // Alpha's files are all present and its view health is null. Gamma has none of its ten present,
  // so it shows as outdated with present 0 of total 10.
  health.mods[kA] = library::HealthRec{5, 5, 5, "sig", 0, 1, false};
  health.mods[kC] = library::HealthRec{10, 0, 10, "sig", 0, 1, false};
  s.health = health;
  auto gone = test::store_mod(test::mod_id(9), "Gone");
  // One trashed mod, which the view gives only as the count "trash":1.
  s.trash.insert_or_assign(gone.id, library::TrashEntry{gone, fsutil::now_ms()});
  return s;
}

// The whole answer, key order included. Placeholders: @DATA@ the data folder, @A@ @B@ @C@ the mod
// ids, @CAT@ the folder of the catalog site's category images.
constexpr std::string_view kSmallLibraryView = R"json({
 "version":"2.2.2",
 "mods":[
  {"id":"@A@","name":"Alpha","category":"terrains","categoryLabel":"Ландшафты","single":true,"enabled":true,"index":0,"size":1000,"fileCount":2,"heroes":[],"image":"zelv://localhost/library/@A@/preview.webp","source":{"type":"file","name":"alpha.vpk"},"catalogKey":"terrains/alpha.zip","hasMaps":false,"slots":["pak02_dir.vpk"],"overflow":false,"merged":false,"losesTo":[],"beats":[{"id":"@C@","name":"Gamma","count":1}],"updatable":false,"addedAt":1700000000000,"health":null},
  {"id":"@B@","name":"Beta","category":"terrains","categoryLabel":"Ландшафты","single":false,"enabled":false,"index":1,"size":2000,"fileCount":0,"heroes":[{"id":"axe","name":"Axe","image":"https://cdn.cloudflare.steamstatic.com/apps/dota2/images/dota_react/heroes/axe.png"},{"id":"pudge","name":"Pudge","image":"https://cdn.cloudflare.steamstatic.com/apps/dota2/images/dota_react/heroes/pudge.png"}],"image":null,"source":null,"catalogKey":null,"hasMaps":false,"slots":[],"overflow":false,"merged":false,"losesTo":[],"beats":[],"updatable":false,"addedAt":1700000000000,"health":null},
  {"id":"@C@","name":"Gamma","category":"heroes","categoryLabel":"Герои","single":false,"enabled":true,"index":2,"size":3000,"fileCount":2,"heroes":[{"id":"axe","name":"Axe","image":"https://cdn.cloudflare.steamstatic.com/apps/dota2/images/dota_react/heroes/axe.png"}],"image":"https://cdn.cloudflare.steamstatic.com/apps/dota2/images/dota_react/heroes/axe.png","source":{"type":"catalog","key":"heroes/gamma.zip","rev":"abc","extra":1},"catalogKey":"heroes/gamma.zip","hasMaps":true,"slots":["pak03_dir.vpk"],"overflow":false,"merged":false,"losesTo":[{"id":"@A@","name":"Alpha","count":1}],"beats":[],"updatable":false,"addedAt":1700000005000,"health":{"verdict":"outdated","present":0,"total":10,"lost":0}}
 ],
 "profiles":[{"id":"main","name":"Основной","builtin":false,"count":2},{"id":"clean","name":"Чистая Dota","builtin":true,"count":0}],
 "activeProfile":"main",
 "settings":{"gameDir":null,"modFolder":"dota_123","mount":"language","gameLang":"english","autoRepair":true,"notifications":true,"theme":"system","ui":"kestrow","wallpaper":"aurora","liquid":true,"closeToTray":true,"newsNotify":true,"uiLang":null,"autostart":false,"autoUpdate":true,"updateUrl":null},
 "status":{"gameDir":"@DATA@/game","found":true,"running":false,"patched":false,"pending":false,"syncing":false,"error":null,"launchOptions":[],"launch":null,"connected":false,"mount":"language","folderName":"dota_dutch","gameLang":"english","englishFix":null,"modFolder":"@DATA@/game/dota_dutch"},
 "tasks":[],
 "wardrobe":{"order":["terrains","huds","shaders","ti-bp-effects","trees","river","backgrounds","couriers","wards","creeps","towers","announcers","music","mega-kill","emblems","versus-screens","hero-items","herofx","hero-sounds","item-effects","ranged-attack","pings","roshan","ancient","tormentor","pedestal","high-five","item-icons","ranks","sounds","creep-deny","parts","optimization","other","pack"],"heroCats":["heroes","hero-items","herofx","hero-sounds"],"info":{
  "terrains":{"label":"Ландшафты","desc":"Карта целиком","image":"@CAT@terrains.webp"},
  "huds":{"label":"HUD","desc":"Интерфейс в игре","image":"@CAT@huds.webp"},
  "shaders":{"label":"Шейдеры","desc":"Туман войны и цвет картинки","image":"@CAT@shaders.webp"},
  "ti-bp-effects":{"label":"Пакеты эффектов","desc":"Эффекты Battle Pass и TI","image":"@CAT@effects-packs.webp"},
  "trees":{"label":"Деревья","desc":"Деревья на карте","image":"@CAT@trees.webp"},
  "river":{"label":"Река","desc":"Цвет реки","image":"@CAT@river.webp"},
  "backgrounds":{"label":"Фоны меню","desc":"Фон главного меню","image":"@CAT@backgrounds.webp"},
  "couriers":{"label":"Курьеры","desc":"Курьеры","image":"@CAT@couriers.webp"},
  "wards":{"label":"Варды","desc":"Варды","image":"@CAT@wards.webp"},
  "creeps":{"label":"Крипы","desc":"Модели крипов","image":"@CAT@creeps.webp"},
  "towers":{"label":"Башни","desc":"Башни","image":"@CAT@towers.webp"},
  "announcers":{"label":"Комментаторы","desc":"Комментаторы","image":"@CAT@announcer.webp"},
  "music":{"label":"Музыка","desc":"Музыка в игре","image":"@CAT@music.webp"},
  "mega-kill":{"label":"Мега-киллы","desc":"Озвучка мега-киллов","image":"@CAT@megakill.webp"},
  "emblems":{"label":"Эмблемы","desc":"Эмблемы под героем","image":"@CAT@emblems.webp"},
  "versus-screens":{"label":"Экраны Versus","desc":"Экран перед игрой","image":"@CAT@vs.webp"},
  "hero-items":{"label":"Предметы героев","desc":"Отдельные предметы героев","image":"@CAT@hero-items.webp"},
  "herofx":{"label":"Эффекты героев","desc":"Эффекты способностей","image":"@CAT@hero-spells.webp"},
  "hero-sounds":{"label":"Звуки героев","desc":"Голоса и звуки героев","image":"@CAT@hero-sounds.webp"},
  "item-effects":{"label":"Эффекты предметов","desc":"Эффекты предметов","image":"@CAT@item-effects.webp"},
  "ranged-attack":{"label":"Атаки","desc":"Снаряды атак","image":"@CAT@ranged-atk.webp"},
  "pings":{"label":"Пинги","desc":"Пинги на карте","image":"@CAT@pings.webp"},
  "roshan":{"label":"Рошан","desc":"Рошан","image":"@CAT@roshan.webp"},
  "ancient":{"label":"Трон","desc":"Трон","image":"@CAT@ancient.webp"},
  "tormentor":{"label":"Торментор","desc":"Торментор","image":"@CAT@tormentor.webp"},
  "pedestal":{"label":"Пьедесталы","desc":"Пьедесталы героев","image":"@CAT@pedestal.webp"},
  "high-five":{"label":"Дай пять","desc":"Анимации «дай пять»","image":"@CAT@high-five.webp"},
  "item-icons":{"label":"Иконки предметов","desc":"Иконки предметов","image":"@CAT@item-icons.webp"},
  "ranks":{"label":"Ранги","desc":"Иконки рангов","image":"@CAT@rank-icons.webp"},
  "sounds":{"label":"Звуки","desc":"Звуки игры","image":"@CAT@sounds.webp"},
  "creep-deny":{"label":"Денай","desc":"Анимации деная","image":"@CAT@creep-deny.webp"},
  "parts":{"label":"Части карты","desc":"Части интерфейса","image":"@CAT@parts.webp"},
  "optimization":{"label":"Оптимизация","desc":"Для слабых компьютеров","image":"@CAT@optimization.webp"},
  "other":{"label":"Разное","desc":"Всё остальное","image":"@CAT@other.webp"},
  "pack":{"label":"Сборки","desc":"Наборы из нескольких модов","image":null},
  "heroes":{"label":"Герои","desc":"Модели и сеты героев","image":"@CAT@heroes.webp"}
 }},
 "undo":null,
 "random":{"enabled":false,"last":null},
 "update":{"status":"idle"},
 "install":{"packaged":false,"installed":false,"exe":"/opt/zelvora/zelvora"},
 "trash":1,
 "categories":{"heroes":"Герои","hero-items":"Предметы героев","herofx":"Эффекты героев","hero-sounds":"Звуки героев","ti-bp-effects":"Пакеты эффектов","item-effects":"Эффекты предметов","item-icons":"Иконки предметов","shaders":"Шейдеры","terrains":"Ландшафты","trees":"Деревья","river":"Река","huds":"HUD","backgrounds":"Фоны меню","versus-screens":"Экраны Versus","emblems":"Эмблемы","creep-deny":"Денай","creeps":"Крипы","towers":"Башни","roshan":"Рошан","ancient":"Трон","tormentor":"Торментор","ranged-attack":"Атаки","mega-kill":"Мега-киллы","announcers":"Комментаторы","music":"Музыка","sounds":"Звуки","pedestal":"Пьедесталы","high-five":"Дай пять","ranks":"Ранги","wards":"Варды","couriers":"Курьеры","pings":"Пинги","parts":"Части карты","optimization":"Оптимизация","other":"Разное","pack":"Сборки"},
 "totals":{"mods":3,"enabled":2,"size":6000,"conflicts":1,"health":1}
})json";

TEST(View, WholeViewOfASmallLibrary) {
  test::DataFolderController f(small_library());
  // Both mods list materials/shared.vmat_c, which gives the one conflict: Alpha beats Gamma by one
  // file.
  test::write_mod_paths(f.dir.path(), kA, {"materials/shared.vmat_c", "a.txt"});
  test::write_mod_paths(f.dir.path(), kC, {"materials/shared.vmat_c", "c.txt"});
  {
    auto st = f.ctl->lock_state();
    // A found game folder lets refresh_mount_status fill the mount, folder name and mod folder
    // fields.
    st->status.gameDir = fsutil::path_string(f.dir / "game");
    st->status.found = true;
  }
  refresh_mount_status(*f.ctl);
  // Fixed update and install members keep the expected answer independent of the machine.
  f.ctl->update_status.set(json::Value{{"status", "idle"}});
  f.ctl->install.set(json::Value{{"packaged", false}, {"installed", false}, {"exe", "/opt/zelvora/zelvora"}});

  std::string expected(kSmallLibraryView);
  // Fills the placeholders with this run's data folder, mod ids and category image base before
  // parsing.
  for (auto [from, to] : {std::pair<std::string_view, std::string>{"@DATA@", fsutil::path_string(f.dir.path())},
                          {"@A@", kA},
                          {"@B@", kB},
                          {"@C@", kC},
                          {"@CAT@", std::string(controller::kPagesBase) + "/assets/previews/categories/"}})
    expected = replace_all(expected, from, to);
  auto parsed = json::parse(expected);
  ASSERT_TRUE(parsed) << parsed.error();
  // Pretty dumps make a mismatch show up line by line.
  EXPECT_EQ(json::dump_pretty(f.call("view")), json::dump_pretty(*parsed));
  // The text the window sends is the scheduler's snapshot, byte for byte the tree's compact form.
  auto sent = f.d->api_text("view", json::Value::array());
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(*sent, json::dump_compact(*parsed));
  EXPECT_EQ(*sent, view_text(*f.ctl));
}

TEST(View, EmptyLibraryAndProfileNames) {
  auto s = library::default_state();
  library::Profile other;
  other.id = "p_other";
  // Same name as the default main profile but another id, so it must not be translated.
  other.name = "Основной";
  s.profiles.push_back(other);
  test::DataFolderController f(s);
  // Switches the UI language so translated names differ from the stored Russian ones.
  i18n::set_lang("en");
  auto view = f.call("view");
  EXPECT_EQ(view["mods"], json::Value::array());
  EXPECT_EQ(json::dump_compact(view["totals"]), R"({"mods":0,"enabled":0,"size":0,"conflicts":0,"health":0})");
  // Only the built-in profile and the untouched "main" are translated.
  EXPECT_EQ(json::dump_compact(view["profiles"]), R"([{"id":"main","name":"Main","builtin":false,"count":0},)"
                                                  R"({"id":"clean","name":"Clean Dota","builtin":true,"count":0},)"
                                                  R"({"id":"p_other","name":"Основной","builtin":false,"count":0}])");
  // Once renamed, the main profile shows its own name instead of the translation.
  f.call("renameProfile", test::args("main", "Мой"));
  EXPECT_EQ(f.call("view")["profiles"][0]["name"], "Мой");
}

TEST(View, UndoTasksAndRandomizerMembers) {
  auto s = small_library();
  library::RandomState random;
  random.enabled = true;
  random.last = json::Value{{"picks", json::Value::array({"a"})}};
  s.random = random;
  test::DataFolderController f(s);
  auto view = f.call("view");
  EXPECT_EQ(view["undo"], nullptr);
  EXPECT_EQ(json::dump_compact(view["random"]), R"({"enabled":true,"last":{"picks":["a"]}})");
  // Unlike the whole-view test, nothing set the update or install members here, so both are null.
  EXPECT_EQ(view["update"], nullptr);
  EXPECT_EQ(view["install"], nullptr);

  // The toggle adds a history entry; the newest is at the front and becomes the undo member.
  f.call("toggle", test::args(kB, true));
  // The task stays open while the view is taken, so exactly one task is listed.
  TaskScope task(*f.ctl, "Добавляю {0}");
  view = f.call("view");
  const auto& newest = f.ctl->lock_state()->library.history.front();
  EXPECT_EQ(json::dump_compact(view["undo"]),
            fmt::format(R"({{"id":"{}","label":"Включён «Beta»","at":{}}})", newest.id, newest.at));
  EXPECT_EQ(view["tasks"], tasks_to_json(*f.ctl));
  EXPECT_EQ(view["tasks"].size(), 1u);
  // Beta's category was guessed, so Alpha stays on: the items, the totals and the count agree.
  EXPECT_EQ(view["mods"][0]["enabled"], true);
  EXPECT_EQ(view["mods"][1]["enabled"], true);
  // All three mods are counted as enabled.
  EXPECT_EQ(view["totals"]["enabled"], 3);
  EXPECT_EQ(view["profiles"][0]["count"], 3);
}

TEST(View, StatusWithoutAndWithAGameFolder) {
  test::DataFolderController f;
  auto status = f.call("view")["status"];
  // Without a game folder, the mount and folderName keys are absent and gameDir and modFolder are
  // null.
  EXPECT_EQ(json::dump_compact(status),
            R"({"gameDir":null,"found":false,"running":false,"patched":false,"pending":false,"syncing":false,)"
            R"("error":null,"launchOptions":[],"launch":null,"connected":false,"englishFix":null,"modFolder":null})");

  {
    auto st = f.ctl->lock_state();
    st->library.state.settings.mount = "gameinfo";
    st->status.gameDir = "/games/dota 2 beta/game";
    // A NaN modification time is given as null; a finite one such as 1.5 is kept.
    st->status.launchOptions = {{"123", "-novid", std::numeric_limits<double>::quiet_NaN()}, {"456", "", 1.5}};
    st->status.englishFix = library::EnglishFix{"sig", 3, 1, 4096, 1700000000000};
  }
  // In the gameinfo mount this refresh also clears the stored English fix.
  refresh_mount_status(*f.ctl);
  status = f.call("view")["status"];
  EXPECT_EQ(status["modFolder"], "/games/dota 2 beta/game/dota_123");
  EXPECT_EQ(status["mount"], "gameinfo");
  EXPECT_EQ(status["folderName"], "dota_123");
  EXPECT_EQ(
      json::dump_compact(status["launchOptions"]),
      R"([{"user":"123","launchOptions":"-novid","mtimeMs":null},{"user":"456","launchOptions":"","mtimeMs":1.5}])");
  // The fix is not needed in the gameinfo mount.
  EXPECT_EQ(status["englishFix"], nullptr);

  {
    auto st = f.ctl->lock_state();
    // Stored again after the refresh, the fix is printed as it stands, with all five fields.
    st->status.englishFix = library::EnglishFix{"sig", 3, 1, 4096, 1700000000000};
  }
  EXPECT_EQ(json::dump_compact(f.call("view")["status"]["englishFix"]),
            R"({"sig":"sig","files":3,"addons":1,"size":4096,"builtAt":1700000000000})");
}

TEST(View, StatusFingerprintFollowsTheStatusOnly) {
  test::DataFolderController f;
  const std::string first = status_fingerprint(*f.ctl);
  // The fingerprint is the compact status JSON, without the modFolder key and without spaces.
  EXPECT_EQ(first, json::dump_compact(status_to_json(f.ctl->lock_state()->status)));
  EXPECT_EQ(first.find("modFolder"), std::string::npos);
  EXPECT_EQ(first.find(' '), std::string::npos);

  {
    auto st = f.ctl->lock_state();
    // A settings change outside the status leaves the fingerprint alone; a status change alters
    // it.
    st->library.state.settings.theme = "dark";
  }
  EXPECT_EQ(status_fingerprint(*f.ctl), first);
  {
    auto st = f.ctl->lock_state();
    st->status.running = true;
  }
  EXPECT_NE(status_fingerprint(*f.ctl), first);
}

TEST(View, ViewEventsOfABurstOfRequestsAreCoalesced) {
  test::DataFolderController f(small_library());
  // Three view requests at 0, 5 and 10 on the fake clock.
  f.clock.set(0);
  f.call("toggle", test::args(kB, true));  // requests a view at 0
  f.clock.set(5);
  f.call("rename", test::args(kB, "Beta 2"));
  f.clock.set(10);
  request_view(*f.ctl);
  // The coalesced view comes due between 15 and 16 and runs once; the pass at 40 finds nothing
  // left.
  EXPECT_FALSE(run_due_deadlines(f.ctl, test::FakeClock::at(15)).view);
  EXPECT_TRUE(run_due_deadlines(f.ctl, test::FakeClock::at(16)).view);
  EXPECT_FALSE(run_due_deadlines(f.ctl, test::FakeClock::at(40)).view);
  f.ctl->flush_host();
  auto views = f.host->payloads("view");
  ASSERT_EQ(views.size(), 1u);
  // The one event shows the state after the whole burst.
  EXPECT_EQ(views[0], f.call("view"));
  EXPECT_EQ(views[0]["mods"][1]["name"], "Beta 2");
  EXPECT_EQ(views[0]["mods"][1]["enabled"], true);
}

TEST(View, TheProgramsTextPackagesTakeSlots) {
  // 97 single-unit mods on; with both packages present only 95 get slots of their own.
  std::vector<library::ModRec> mods;
  // The mods get ids from mod_id(100) up, all enabled in order.
  for (int i = 0; i < 97; ++i) mods.push_back(test::store_mod(test::mod_id(100 + i), fmt::format("Mod {}", i)));
  auto s = test::state_with(mods);
  s.profiles[0].enabled = s.order;
  s.texts = library::TextsState{{{"dota", "DOTA_X", "Новое", "Old"}}, std::nullopt};
  test::DataFolderController f(s);
  // Writing both program packages into the data folder makes them count as present.
  test::write_file(features::custom_texts_path(f.dir.path()), "vpk");
  test::write_file(texts::english_fix_path(f.dir.path()), "vpk");

  auto view = f.call("view");
  // Mod i takes pak(i+2), as Alpha at index 0 took pak02. Index 94 is the last with its own slot,
  // and the two after it are merged.
  EXPECT_EQ(view["mods"][94]["slots"], json::Value::array({"pak96_dir.vpk"}));
  EXPECT_EQ(view["mods"][94]["merged"], false);
  EXPECT_EQ(view["mods"][95]["slots"], json::Value::array());
  EXPECT_EQ(view["mods"][95]["merged"], true);
  EXPECT_EQ(view["mods"][96]["merged"], true);

  // The English-text fix is not used in the gameinfo mount: 97 mods and one package fit.
  {
    auto st = f.ctl->lock_state();
    st->library.state.settings.mount = "gameinfo";
  }
  view = f.call("view");
  EXPECT_EQ(view["mods"][96]["slots"], json::Value::array({"pak98_dir.vpk"}));
  EXPECT_EQ(view["mods"][96]["merged"], false);

  // Without replacements their package does not count either.
  {
    auto st = f.ctl->lock_state();
    st->library.state.texts->items.clear();
    st->library.state.settings.mount = "language";
    // In the language mount with a Russian game, the English fix is not used either, so neither
    // package takes a slot.
    st->library.state.settings.gameLang = "russian";
  }
  view = f.call("view");
  EXPECT_EQ(view["mods"][96]["slots"], json::Value::array({"pak98_dir.vpk"}));
}

}  // namespace

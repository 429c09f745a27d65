/*
 * Tests the controller's ways of bringing mods into the library, end to end: paths of files,
 * folders and zip archives, links served by a local HTTP server, catalog installs, file and folder
 * dialogs of a fake shell, local scans, and the one-time adoption of mods from the game folder.
 * Each test builds an ImportFixture, which wires a Dispatcher over the controller's method table
 * plus window methods bound to the fake shell, then runs methods by name through call. call also
 * flushes host messages, so toasts and task lists can be read right after. Assertions check the
 * JSON answer, the library state read under lock_state, the undo history, the mod folders on disk,
 * deadlines and tasks.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "catalog/catalog_fixture.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/library/import.hpp"
#include "controller/wiring/method_table.hpp"
#include "controller/tools/window_methods.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/history.hpp"
#include "core/library/operations.hpp"
#include "fixture.hpp"
#include "i18n/i18n.hpp"
#include "importer/import_support.hpp"
#include "support/fake_shell.hpp"
#include "support/fake_steam.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/vpk_builder.hpp"
#include "support/zip_builder.hpp"

using namespace zelv;
using namespace zelv::controller;
namespace fs = std::filesystem;

namespace {

// Keeps the given order; used both to build arguments and to build expected answers.
json::Value strings(std::initializer_list<std::string> list) {
  json::Value out = json::Value::array();
  for (const auto& s : list) out.push_back(s);
  return out;
}

// Every key is always present and holds an array even when empty, so comparing with this also
// fails if an answer drops a key.
json::Value import_answer(std::initializer_list<std::string> added, std::initializer_list<std::string> dupes = {},
                          std::initializer_list<std::string> errors = {}) {
  json::Value o = json::Value::object();
  o["added"] = strings(added);
  o["dupes"] = strings(dupes);
  o["errors"] = strings(errors);
  return o;
}

// A controller on a temporary data folder, its dispatcher with the window methods of a fake shell,
// and a folder of mod files to import.
struct ImportFixture : test::ControllerFixture {
  // Shared with register_window_methods: tests set files or folder on it to script the next
  // dialog, and read file_dialogs or folder_dialogs afterwards.
  std::shared_ptr<test::FakeShell> shell = std::make_shared<test::FakeShell>();
  std::unique_ptr<Dispatcher> d;
  // Holds the files to import; vpk writes here and tests add their own archives and folders.
  test::TempDir src;

  ImportFixture() {
    // The language is global and set before any call, so every label, toast and task title
    // expected below is in Russian unless a test switches it.
    i18n::set_lang("ru");
    MethodTable table = build_method_table();
    register_window_methods(table, shell);
    // The lambda captures this, so the dispatcher reads ctl when each method runs rather than
    // taking a copy now.
    d = std::make_unique<Dispatcher>(std::move(table), [this] { return ctl; });
  }

  // A failed answer becomes a test failure naming the method and its error, and a null Value is
  // returned so the test can go on. flush_host runs after every call, so the toasts and task lists
  // the method queued are already in host when the test inspects them.
  json::Value call(std::string_view method, json::Value args = json::Value::array()) {
    auto answer = d->api_task(method, std::move(args));
    EXPECT_TRUE(answer.has_value()) << method << ": " << (answer ? "" : answer.error());
    ctl->flush_host();
    return answer ? *answer : json::Value();
  }

  // A single-file package with these paths; distinct tags give distinct mods.
  fs::path vpk(const std::string& file, const std::string& tag, const std::string& path = "materials/x.vmt") {
    fs::path p = src / file;
    test::write_file(p, test::single_vpk({path}, tag));
    return p;
  }

  // Returns the text of each toast payload whose kind matches, in the order host holds them; tests
  // clear host first when they want only one call's toasts.
  std::vector<json::Value> toasts(std::string_view kind) {
    std::vector<json::Value> out;
    for (auto& t : host->payloads("toast"))
      if (t["kind"] == kind) out.push_back(t["text"]);
    return out;
  }

  // Both return copies taken while lock_state holds the state, so tests can inspect them without
  // keeping the lock.
  library::State state() { return ctl->lock_state()->library.state; }
  std::vector<library::HistoryEntry> history() { return ctl->lock_state()->library.history; }
  std::vector<std::string> mod_names() {
    auto st = ctl->lock_state();
    std::vector<std::string> out;
    // ordered_mods gives library order, which differs from the iteration order of the mods map.
    for (const auto* m : library::ordered_mods(st->library)) out.push_back(m->name);
    return out;
  }
  // Used to prove that a duplicate or a failure leaves no extra folder behind.
  std::vector<std::string> folders() { return test::mod_folders(ctl->library_dir); }
};

TEST(ImportPaths, FilesFoldersAndArchivesEnterTheLibraryOneUndoStepEach) {
  ImportFixture f;
  const fs::path single = f.vpk("Cool_Hat.vpk", "hat");
  test::VpkBuilder set;
  set.add("materials/set.vmt", "set data", 0);
  set.write(f.src / "Set Folder", "pack");
  test::ZipBuilder()
      .add("inner/zipped_dir.vpk", test::single_vpk({"materials/z.vmt"}, "zip"))
      .write(f.src / "Zipped.zip");

  // Five entries: a single package, a folder holding a package set, a zip, a path that does not
  // exist and the number 42. The expected answer has three names and no errors, so the missing
  // path and the non-string entry are skipped without a word.
  json::Value args = json::Value::array();
  args.push_back(json::Value::array({single.string(), (f.src / "Set Folder").string(), (f.src / "Zipped.zip").string(),
                                     (f.src / "missing.vpk").string(), 42}));
  // Names come from the file names: "Cool_Hat.vpk" gives "Cool Hat", the folder keeps its own
  // name, and the zip gives "Zipped" from the archive, not from its inner package.
  EXPECT_EQ(f.call("importPaths", args), import_answer({"Cool Hat", "Set Folder", "Zipped"}));

  EXPECT_EQ(f.mod_names(), (std::vector<std::string>{"Cool Hat", "Set Folder", "Zipped"}));
  const auto s = f.state();
  // The first profile's enabled list equals order, so all three mods are on, in library order.
  EXPECT_EQ(s.profiles[0].enabled, s.order) << "new mods are switched on";
  EXPECT_EQ(f.folders().size(), 3u);
  // One history step per mod, newest first: entry 0 is the last one added (Zipped) and entry 2 the
  // first (Cool Hat), whose snapshot is the empty library before it.
  ASSERT_EQ(f.history().size(), 3u);
  EXPECT_EQ(f.history()[0].label, "Добавлен «Zipped»");
  EXPECT_EQ(f.history()[2].label, "Добавлен «Cool Hat»");
  EXPECT_TRUE(f.history()[2].snap.order.empty()) << "the undo step holds the state before the change";

  EXPECT_EQ(f.toasts("success"), std::vector<json::Value>{"Добавлено модов: 3"});
  EXPECT_TRUE(f.toasts("error").empty());
  // A sync and a health check are due, every task is gone again.
  EXPECT_TRUE(f.ctl->deadlines.get().sync);
  EXPECT_TRUE(f.ctl->deadlines.get().health);
  EXPECT_TRUE(f.ctl->tasks.get().empty());
  // The task list is empty by the end, so task titles are gathered from every tasks payload sent
  // while the import ran; each path got a task titled with its file name.
  std::vector<std::string> titles;
  for (auto& list : f.host->payloads("tasks"))
    for (auto& t : list) titles.push_back(t["title"]);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Добавляю Cool_Hat.vpk"), titles.end());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Добавляю Zipped.zip"), titles.end());
}

TEST(ImportPaths, NothingToImportAnswersEmptyListsQuietly) {
  ImportFixture f;
  // No arguments, an empty list, a string in place of a list, and a list with only a number and a
  // missing path; each gives empty lists, no toast and no undo step.
  for (const char* args : {"[]", "[[]]", R"(["x"])", R"([[1, "missing"]])"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(f.call("importPaths", *json::parse(args)), import_answer({}));
  }
  EXPECT_EQ(f.host->count("toast"), 0u);
  EXPECT_TRUE(f.history().empty());
}

TEST(ImportPaths, TheSameFileTwiceIsADuplicate) {
  ImportFixture f;
  const fs::path file = f.vpk("hat.vpk", "hat");
  json::Value args = json::Value::array({json::Value::array({file.string()})});
  ASSERT_EQ(f.call("importPaths", args), import_answer({"hat"}));
  // Clears the deadlines and the host messages left by the first import, so the checks below see
  // only what the second import did.
  f.ctl->deadlines.set({});
  f.host->clear();
  const auto before = f.folders();

  // The same content comes back under its held name in dupes; the info toast names it, and no sync
  // becomes due.
  EXPECT_EQ(f.call("importPaths", args), import_answer({}, {"hat"}));
  EXPECT_EQ(f.toasts("info"), std::vector<json::Value>{"Уже есть в списке: hat"});
  EXPECT_TRUE(f.toasts("success").empty());
  EXPECT_EQ(f.history().size(), 1u) << "no undo step for nothing added";
  EXPECT_FALSE(f.ctl->deadlines.get().sync);
  EXPECT_EQ(f.folders(), before) << "the duplicate's fresh folder is deleted";
  EXPECT_EQ(f.state().mods.size(), 1u);
}

// A mod the library holds arriving again by each road that brings mods in: the folder made for the
// copy goes, and so does its mark, so the library folder holds exactly what it held before.
TEST(DuplicateImports, LeaveTheLibraryFolderAsItWas) {
  const std::string package = test::single_vpk({"materials/hat.vmt"}, "hat");
  // Couples a label with a lambda that brings the already held package in again by one way.
  struct Road {
    const char* name;
    std::function<void(ImportFixture&)> arrive;
  };
  const Road roads[] = {
      {"the same file again",
       [&](ImportFixture& f) {
         // The same bytes from another path count as the same mod.
         const fs::path again = f.src / "again" / "hat.vpk";
         test::write_file(again, package);
         EXPECT_EQ(f.call("importPaths", json::Value::array({strings({again.string()})})), import_answer({}, {"hat"}));
       }},
      {"a link",
       [&](ImportFixture& f) {
         // The link way: the local server serves the package bytes, and importLink answers ok with
         // the held name in dupes.
         test::HttpServer server([&](httplib::Server& s, test::HttpServer&) {
           s.Get("/files/hat.vpk", [&](const httplib::Request&, httplib::Response& res) {
             res.set_content(package, "application/octet-stream");
           });
         });
         EXPECT_EQ(f.call("importLink", strings({server.url("/files/hat.vpk")})),
                   (json::Value{{"ok", true}, {"added", json::Value::array()}, {"dupes", strings({"hat"})}}));
       }},
      {"a catalog install",
       [&](ImportFixture& f) {
         // The catalog way: the mirror stands in for the catalog base through ZELV_CATALOG_BASE
         // and lists one hero mod with no hashes. load_catalog must succeed before catalogInstall
         // can find "heroes/hat.vpk"; the answer is only ok true.
         test::Mirror mirror;
         test::ScopedEnv base{"ZELV_CATALOG_BASE", mirror.base()};
         mirror.set("/assets/files/heroes/hat.vpk", package);
         mirror.set("/assets/data/mods.json", R"({"modsData":{"heroes":[{"name":"Hat","file":"hat.vpk"}]}})");
         mirror.set("/assets/data/mod-hashes.json", "{}");
         ASSERT_TRUE(load_catalog(f.ctl->catalog, true));
         EXPECT_EQ(f.call("catalogInstall", strings({"heroes/hat.vpk"})), (json::Value{{"ok", true}}));
       }},
      {"an adoption from the game folder",
       [&](ImportFixture& f) {
         // The adoption way: HOME and XDG_DOWNLOAD_DIR point into src, so the run only sees
         // folders the test made. gameDir is set in both settings and status, and migrated turns
         // true even though the adopted package is already held.
         test::ScopedEnv home("HOME", (f.src / "home").string());
         test::ScopedEnv downloads("XDG_DOWNLOAD_DIR", (f.src / "home" / "Downloads").string());
         const fs::path game = f.src / "game";
         test::write_file(game / "dota_dutch" / "pak02_dir.vpk", package);
         {
           auto st = f.ctl->lock_state();
           st->library.state.settings.gameDir = game.string();
           st->status.gameDir = game.string();
         }
         adopt_game_mods_once(*f.ctl);
         EXPECT_TRUE(f.state().migrated);
       }},
  };
  // Each way starts from a fresh fixture holding the package once. before lists every entry under
  // the library folder, so any leftover folder or mark from the second arrival would change it.
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    ImportFixture f;
    const fs::path first = f.src / "hat.vpk";
    test::write_file(first, package);
    ASSERT_EQ(f.call("importPaths", json::Value::array({strings({first.string()})})), import_answer({"hat"}));
    const std::vector<std::string> before = test::entries_below(f.ctl->library_dir);

    road.arrive(f);
    EXPECT_EQ(test::entries_below(f.ctl->library_dir), before);
    EXPECT_EQ(f.state().mods.size(), 1u);
  }
}

TEST(ImportPaths, ArchiveWithANewAndAHeldMod) {
  ImportFixture f;
  // A and B differ by tag and path, so they are two distinct mods.
  const std::string a = test::single_vpk({"x/a.txt"}, "A");
  const std::string b = test::single_vpk({"x/b.txt"}, "B");
  test::write_file(f.src / "a.vpk", a);
  ASSERT_EQ(f.call("importPaths", json::Value::array({json::Value::array({(f.src / "a.vpk").string()})})),
            import_answer({"a"}));
  // mods.txt maps display names to packages inside the archive. Alpha's package is A, already
  // held, so it is reported under its held name "a", not "Alpha"; only Beta is added.
  test::ZipBuilder()
      .add("mods.txt", "Alpha -> a_dir.vpk\nBeta -> b_dir.vpk\n")
      .add("a_dir.vpk", a)
      .add("b_dir.vpk", b)
      .write(f.src / "pack.zip");

  EXPECT_EQ(f.call("importPaths", json::Value::array({json::Value::array({(f.src / "pack.zip").string()})})),
            import_answer({"Beta"}, {"a"}));
  // Only Beta made an undo step, and only one new folder remains.
  ASSERT_EQ(f.history().size(), 2u);
  EXPECT_EQ(f.history()[0].label, "Добавлен «Beta»");
  EXPECT_EQ(f.folders().size(), 2u) << "the duplicate's fresh folder is deleted";
  EXPECT_EQ(f.mod_names(), (std::vector<std::string>{"a", "Beta"}));
}

TEST(ImportPaths, AFailedPathIsOneErrorLineAndTheOthersGoOn) {
  ImportFixture f;
  const fs::path first = f.vpk("one.vpk", "1");
  test::write_file(f.src / "notes.txt", "hello");
  const fs::path third = f.vpk("three.vpk", "3");
  // Its tree is whole, its files' data is not.
  const std::string whole = test::single_vpk({"materials/a.vmt", "materials/b.vmt"}, std::string(400, 'h'));
  // The package has two files and a 400-byte tag; writing the first half of it keeps the directory
  // tree whole and cuts off the data.
  test::write_file(f.src / "half.vpk", whole.substr(0, whole.size() / 2));
  json::Value args = json::Value::array({json::Value::array(
      {first.string(), (f.src / "notes.txt").string(), (f.src / "half.vpk").string(), third.string()})});
  const std::string not_a_mod = "notes.txt: Это не .zip и не .vpk — такой файл не подходит";
  const std::string cut = "half.vpk: VPK half.vpk обрезан (данные выходят за конец файла)";
  // Errors are prefixed by the file name and listed in input order, while the good paths on either
  // side are still added.
  EXPECT_EQ(f.call("importPaths", args), import_answer({"one", "three"}, {}, {not_a_mod, cut}));
  // All error lines go into one error toast joined by a newline, and a separate success toast
  // counts the two mods added.
  EXPECT_EQ(f.toasts("error"), std::vector<json::Value>{not_a_mod + "\n" + cut});
  EXPECT_EQ(f.toasts("success"), std::vector<json::Value>{"Добавлено модов: 2"});
  EXPECT_EQ(f.folders().size(), 2u);
}

// Failures of the disk show the program's own text for their kind, not the system's message.
TEST(ImportPaths, DiskFailuresShowTheProgramsText) {
  ImportFixture f;
  const fs::path file = f.vpk("full.vpk", "full");
  struct Case {
    fs::path path;
    std::error_code fault;  // of every write
    std::string error;
  };
  // Each case names the path, the error every write returns, and the text expected in place of the
  // system's message.
  const Case cases[] = {
      {file, std::make_error_code(std::errc::no_space_on_device), "full.vpk: На диске закончилось место"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    f.host->clear();
    // The hook fails only Write operations, so reading the source still works and the failure
    // comes when the copy is written.
    if (c.fault)
      fsutil::test_hooks::set_fault_hook([&](fsutil::test_hooks::Op op, const fs::path&) {
        return op == fsutil::test_hooks::Op::Write ? c.fault : std::error_code();
      });
    const json::Value answer = f.call("importPaths", json::Value::array({json::Value::array({c.path.string()})}));
    // Reset right after the call, before the assertions, so the fault never reaches a later case
    // or test.
    fsutil::test_hooks::set_fault_hook(nullptr);
    EXPECT_EQ(answer, import_answer({}, {}, {c.error}));
    EXPECT_EQ(f.toasts("error"), std::vector<json::Value>{c.error});
  }
  // A write that fails partway leaves no mod folder.
  EXPECT_TRUE(f.folders().empty()) << "a failed import leaves nothing behind";
}

TEST(ImportPaths, ANewModInTheCleanProfileStaysOff) {
  ImportFixture f;
  {
    auto st = f.ctl->lock_state();
    // Makes "clean" the active profile before importing.
    st->library.state.activeProfile = "clean";
  }
  const fs::path file = f.vpk("hat.vpk", "hat");
  ASSERT_EQ(f.call("importPaths", json::Value::array({json::Value::array({file.string()})})), import_answer({"hat"}));
  // Importing into the clean profile switches the new mod on in no profile at all, the first one
  // included.
  for (const auto& p : f.state().profiles) EXPECT_TRUE(p.enabled.empty()) << p.id;
}

TEST(PickFiles, DialogHintAndCancel) {
  ImportFixture f;
  // Cancelled: nothing happens, no toast.
  EXPECT_EQ(f.call("pickFiles", strings({"heroes"})), (json::Value{{"added", json::Value::array()}}));
  ASSERT_EQ(f.shell->file_dialogs.size(), 1u);
  EXPECT_EQ(f.shell->file_dialogs[0].title, "Добавить моды");
  EXPECT_EQ(f.shell->file_dialogs[0].filter, "Моды Dota 2");
  EXPECT_EQ(f.shell->file_dialogs[0].extensions, (std::vector<std::string>{"zip", "vpk"}));
  EXPECT_TRUE(f.shell->file_dialogs[0].multiple);
  EXPECT_EQ(f.host->count("toast"), 0u);

  // A key of the category table becomes the category of a single mod, chosen by the user.
  f.shell->files = {f.vpk("a.vpk", "a", "models/a.vmdl")};
  // "heroes" is a key of the category table, so the single mod gets that category with
  // categorySource "user".
  EXPECT_EQ(f.call("pickFiles", strings({"heroes"})), import_answer({"a"}));
  // Not a key, or false: as without a hint.
  f.shell->files = {f.vpk("b.vpk", "b", "models/b.vmdl")};
  f.call("pickFiles", strings({"nope"}));
  f.shell->files = {f.vpk("c.vpk", "c", "models/c.vmdl")};
  f.call("pickFiles", json::Value::array({false}));
  // An archive that gives two mods keeps their own categories.
  test::ZipBuilder()
      .add("mods.txt", "Терраины:\nWinter -> w_dir.vpk\nHUD:\nHud -> h_dir.vpk\n")
      .add("w_dir.vpk", test::single_vpk({"x/w.txt"}, "w"))
      .add("h_dir.vpk", test::single_vpk({"x/h.txt"}, "h"))
      .write(f.src / "two.zip");
  f.shell->files = {f.src / "two.zip"};
  f.call("pickFiles", strings({"heroes"}));

  auto st = f.ctl->lock_state();
  std::map<std::string, std::pair<std::string, std::string>> cats;
  // Maps each mod's name to its category and categorySource, to check them all after the picks.
  for (const auto& [id, m] : st->library.state.mods) cats[m.name] = {m.category, m.categorySource};
  EXPECT_EQ(cats["a"], (std::pair<std::string, std::string>{"heroes", "user"}));
  EXPECT_EQ(cats["b"].second, "guess");
  EXPECT_EQ(cats["c"].second, "guess");
  EXPECT_NE(cats["Winter"].first, "heroes");
  EXPECT_NE(cats["Hud"].first, "heroes");
}

TEST(PickFiles, ASingleSlotHintSwitchesTheOtherModOfThatCategoryOff) {
  ImportFixture f;
  f.shell->files = {f.vpk("old.vpk", "old")};
  // "huds" is a single-slot category: the second HUD imported with this hint switches the first
  // off.
  f.call("pickFiles", strings({"huds"}));
  f.host->clear();
  f.shell->files = {f.vpk("new.vpk", "new")};
  EXPECT_EQ(f.call("pickFiles", strings({"huds"})), import_answer({"new"}));
  // The info toast names the mod switched off; afterwards only "new" is enabled in the first
  // profile.
  EXPECT_EQ(f.toasts("info"), std::vector<json::Value>{"Выключен «old» — в этой категории работает только один мод"});
  const auto s = f.state();
  ASSERT_EQ(s.profiles[0].enabled.size(), 1u);
  EXPECT_EQ(s.mods.find(s.profiles[0].enabled[0])->name, "new");
}

// The names a single-slot rule switched off stand each in its own quotes of the toast's language,
// whether a switch or an import took their slot.
TEST(SingleSlotToast, NamesEachSwitchedOffModInTheQuotesOfTheLanguage) {
  struct Case {
    std::string lang;
    std::vector<std::string> on;  // the enabled HUDs before the change
    bool via_import;
    std::string text;
  };
  // Each case picks the language, the HUDs on before, whether an import or a toggle takes the
  // slot, and the exact toast.
  const std::vector<std::string> one{"Sunrise"}, two{"Sunrise", "Cloudy menu"};
  const Case cases[] = {
      {"ru", one, false, "Выключен «Sunrise» — HUD: работает только один мод"},
      {"ru", two, false, "Выключены «Sunrise», «Cloudy menu» — HUD: работает только один мод"},
      {"en", one, false, "Turned off “Sunrise” — HUD: only one mod works at a time"},
      {"en", two, false, "Turned off “Sunrise”, “Cloudy menu” — HUD: only one mod works at a time"},
      {"ru", one, true, "Выключен «Sunrise» — в этой категории работает только один мод"},
      {"ru", two, true, "Выключены «Sunrise», «Cloudy menu» — в этой категории работает только один мод"},
      {"en", one, true, "Turned off “Sunrise” — only one mod works in this category"},
      {"en", two, true, "Turned off “Sunrise”, “Cloudy menu” — only one mod works in this category"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang + (c.via_import ? " import " : " toggle ") + std::to_string(c.on.size()));
    ImportFixture f;
    // Three HUDs are imported with the "huds" hint, each in a fresh fixture per case.
    for (const char* name : {"Sunrise", "Cloudy menu", "Night"}) {
      f.shell->files = {f.vpk(std::string(name) + ".vpk", name)};
      f.call("pickFiles", strings({"huds"}));
    }
    std::string night;
    {
      auto st = f.ctl->lock_state();
      auto& enabled = library::active_profile_mut(st->library).enabled;
      std::map<std::string, std::string> ids;
      for (const auto& [id, m] : st->library.state.mods) ids[m.name] = id;
      night = ids["Night"];
      // Clearing then refilling makes the enabled list exactly the case's HUDs, in its order,
      // whatever the imports switched.
      enabled.clear();
      for (const auto& name : c.on) enabled.push_back(ids[name]);
    }
    f.host->clear();
    i18n::set_lang(c.lang);
    // Either imports Dawn with the "huds" hint or turns Night on; both take the single HUD slot.
    // Russian quotes each name in «», English in curly quotes, with ", " between names. The toggle
    // text names the category, while the import text speaks of "this category".
    if (c.via_import) {
      f.shell->files = {f.vpk("Dawn.vpk", "Dawn")};
      f.call("pickFiles", strings({"huds"}));
    } else {
      f.call("toggle", json::Value::array({night, true}));
    }
    EXPECT_EQ(f.toasts("info"), std::vector<json::Value>{c.text});
    // Restores Russian, since the language is global and outlives this fixture.
    i18n::set_lang("ru");
  }
}

TEST(PickFolder, ImportsTheFolderOrNothingWhenCancelled) {
  ImportFixture f;
  // With no folder set, the dialog counts as cancelled and the answer holds only an empty "added".
  EXPECT_EQ(f.call("pickFolderImport"), (json::Value{{"added", json::Value::array()}}));
  f.vpk("folder/a_dir.vpk", "a");
  f.shell->folder = f.src / "folder";
  // The picked folder is imported as one mod named after the folder; both calls showed a dialog
  // with the same title.
  EXPECT_EQ(f.call("pickFolderImport"), import_answer({"folder"}));
  EXPECT_EQ(f.shell->folder_dialogs, (std::vector<std::string>{"Папка с модами (.vpk)", "Папка с модами (.vpk)"}));
}

TEST(AddImportedMods, AnUpdateTakesTheOldModsPlaceAndLeavesAnAlias) {
  ImportFixture f;
  // Three mods in order first, old, last; "old" is the one to update.
  for (const char* name : {"first", "old", "last"}) {
    const fs::path file = f.vpk(std::string(name) + ".vpk", name);
    f.call("importPaths", json::Value::array({json::Value::array({file.string()})}));
  }
  std::string old_id, first_id;
  std::int64_t old_added = 0;
  {
    auto st = f.ctl->lock_state();
    auto& s = st->library.state;
    first_id = s.order[0];
    old_id = s.order[1];
    old_added = s.mods.find(old_id)->addedAt;
    // Off in the main profile, on in a second one.
    std::erase(s.profiles[0].enabled, old_id);
    s.profiles.push_back({"p_2", "Second", {old_id}, false, json::Value::object()});
  }
  // Imports a fresh package straight into the library folder, blanks its name, and passes it to
  // add_imported_mods with the id it replaces, bypassing the dispatcher.
  auto update = [&](const std::string& tag, const std::string& id) {
    auto outcome = importer::import_path(f.vpk("upd-" + tag + ".vpk", tag), f.ctl->library_dir, {});
    EXPECT_TRUE(outcome);
    outcome->mods[0].name = "";
    return add_imported_mods(*f.ctl, std::move(*outcome), id);
  };

  // Drops the messages of the setup imports, since add_imported_mods is called directly and not
  // through call.
  f.ctl->flush_host();
  f.host->clear();
  AddedMods r = update("v2", old_id);
  // A blank name takes the replaced mod's name, so "old" is reported as added, not as a duplicate.
  EXPECT_EQ(r.added, std::vector<std::string>{"old"}) << "an empty name takes the old one";
  EXPECT_TRUE(r.dupes.empty());
  const auto s = f.state();
  ASSERT_EQ(s.order.size(), 3u);
  // The update gets a new id at the old mod's place in order. The old id leaves mods and the disk,
  // addedAt carries over, updatedAt is set, the main profile still lacks it, the second profile
  // holds the new id, and an alias leads from the old id to the new one.
  const std::string new_id = s.order[1];
  EXPECT_NE(new_id, old_id);
  EXPECT_FALSE(s.mods.contains(old_id));
  EXPECT_EQ(s.mods.find(new_id)->addedAt, old_added);
  EXPECT_TRUE(s.mods.find(new_id)->updatedAt);
  EXPECT_EQ(s.profiles[0].enabled, (std::vector<std::string>{first_id, s.order[2]}));
  EXPECT_EQ(s.profiles.back().enabled, std::vector<std::string>{new_id});
  EXPECT_EQ(s.aliases.at(old_id), new_id);
  EXPECT_FALSE(fs::exists(f.ctl->library_dir / old_id));
  EXPECT_EQ(f.history()[0].label, "Обновлён «old»");
  EXPECT_TRUE(f.ctl->deadlines.get().sync);

  // A second update links every older id straight to the newest one.
  update("v3", new_id);
  const auto s3 = f.state();
  const std::string newest = s3.order[1];
  EXPECT_EQ(s3.aliases.at(old_id), newest);
  EXPECT_EQ(s3.aliases.at(new_id), newest);
  EXPECT_EQ(library::resolve_alias(s3, old_id), newest);

  // A replace id that no mod has: the update is added as a new mod.
  auto outcome = importer::import_path(f.vpk("other.vpk", "other"), f.ctl->library_dir, {});
  ASSERT_TRUE(outcome);
  // "m_gone" matches no mod, so the package is appended as a new mod; the history label still
  // reads as an update.
  r = add_imported_mods(*f.ctl, std::move(*outcome), "m_gone");
  EXPECT_EQ(r.added, std::vector<std::string>{"other"});
  EXPECT_EQ(f.mod_names(), (std::vector<std::string>{"first", "old", "last", "other"}));
  EXPECT_EQ(f.history()[0].label, "Обновлён «other»");
}

TEST(ImportPaths, TheCopyRunsWithoutTheActionLockAndCanBeCancelled) {
  ImportFixture f;
  const fs::path file = f.vpk("big.vpk", "big");
  std::mutex m;
  std::condition_variable cv;
  bool in_copy = false, go_on = false;
  std::string task_id;
  ImportWatch watch;
  // Runs in the import's copy step. The in_copy check makes only the first call block: it records
  // the task id, wakes the test thread and waits until go_on.
  watch.on_copy = [&](const TaskHandle& task) {
    std::unique_lock lock(m);
    if (in_copy) return;
    in_copy = true;
    task_id = task.id;
    cv.notify_all();
    cv.wait(lock, [&] { return go_on; });
  };
  // import_paths runs on its own thread, so this thread can act while the import waits inside its
  // copy.
  auto import = std::async(std::launch::async, [&] { return import_paths(*f.ctl, {file}, std::nullopt, &watch); });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return in_copy; });
  }
  // The import is held in its copy: an action takes the action lock from another thread, and
  // requests are answered.
  {
    // Owning the action lock here, while the import waits in its copy, shows the import does not
    // hold it during that step; the history push stands for an action done meanwhile.
    auto action = f.ctl->try_lock_action();
    EXPECT_TRUE(action.owns_lock()) << "the import holds the action lock while it copies";
    if (action.owns_lock()) {
      auto st = f.ctl->lock_state();
      library::push_history(st->library, "toggle meanwhile");
    }
  }
  // Requests are still answered, and the single task is the import titled with its file name.
  EXPECT_EQ(f.call("historyList").size(), 1u);
  ASSERT_EQ(f.ctl->tasks.get().size(), 1u);
  EXPECT_EQ(f.ctl->tasks.get()[0].title, "Добавляю big.vpk");

  // The cancel goes in before the copy is released, so the import finds itself cancelled once it
  // resumes.
  f.call("cancelTask", strings({task_id}));
  {
    std::lock_guard lock(m);
    go_on = true;
  }
  cv.notify_all();
  // A cancelled import answers empty lists, shows no toast, and leaves no folder, mod or task.
  EXPECT_EQ(import.get(), import_answer({}));
  f.ctl->flush_host();
  EXPECT_EQ(f.host->count("toast"), 0u) << "a cancel is no failure";
  EXPECT_TRUE(f.folders().empty());
  EXPECT_TRUE(f.state().mods.empty());
  EXPECT_TRUE(f.ctl->tasks.get().empty());
}

TEST(ImportLink, DownloadsImportsAndDeletesTheFile) {
  ImportFixture f;
  const std::string zip_path = (f.src / "served.zip").string();
  test::ZipBuilder().add("a_dir.vpk", test::single_vpk({"x/a.txt"}, "link")).write(zip_path);
  const std::string body = test::read_file(zip_path);
  test::HttpServer server([&](httplib::Server& s, test::HttpServer&) {
    s.Get("/files/Cool_Pack.zip",
          [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/zip"); });
  });
  // Spaces and a newline around the link do not stop the download, while the mod's source keeps
  // the link exactly as pasted.
  const std::string link = "  " + server.url("/files/Cool_Pack.zip") + "\n";
  json::Value answer = f.call("importLink", strings({link}));
  // The name comes from the URL's file name, "Cool_Pack.zip", not from the package inside the
  // archive.
  EXPECT_EQ(answer, (json::Value{{"ok", true}, {"added", strings({"Cool Pack"})}, {"dupes", json::Value::array()}}));
  const auto s = f.state();
  ASSERT_EQ(s.mods.size(), 1u);
  const auto& mod = s.mods.begin()->second;
  ASSERT_TRUE(mod.source);
  EXPECT_EQ(mod.source->type, "link");
  EXPECT_EQ(mod.source->url, link) << "the link as pasted";
  // A single added mod gets a toast naming it rather than a count; the downloaded file is removed
  // afterwards.
  EXPECT_EQ(f.toasts("success"), std::vector<json::Value>{"Добавлен «Cool Pack»"});
  EXPECT_TRUE(test::mod_folders(f.ctl->catalog.downloads_dir).empty()) << "the download is deleted";
  std::vector<std::string> titles;
  // Two tasks appear in turn, one for the download and one for the install of the downloaded file.
  for (auto& list : f.host->payloads("tasks"))
    for (auto& t : list) titles.push_back(t["title"]);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Скачиваю по ссылке"), titles.end());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Устанавливаю Cool_Pack.zip"), titles.end());
  EXPECT_TRUE(f.ctl->tasks.get().empty());

  // The same file again: a duplicate, no success toast.
  f.host->clear();
  // The same link again yields the held name in dupes and no success toast.
  EXPECT_EQ(f.call("importLink", strings({link})),
            (json::Value{{"ok", true}, {"added", json::Value::array()}, {"dupes", strings({"Cool Pack"})}}));
  EXPECT_TRUE(f.toasts("success").empty());
}

// The download is saved without an extension: a single VPK package is known by its signature.
TEST(ImportLink, APlainVpkFileImportsAsOneMod) {
  ImportFixture f;
  const std::string body = test::single_vpk({"x/a.txt", "y/b.txt"}, "vpk link");
  test::HttpServer server([&](httplib::Server& s, test::HttpServer&) {
    s.Get("/files/Blue_Hud.vpk",
          [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/octet-stream"); });
  });
  // The package is recognized by its signature, and the name again comes from the URL.
  json::Value answer = f.call("importLink", strings({server.url("/files/Blue_Hud.vpk")}));
  EXPECT_EQ(answer, (json::Value{{"ok", true}, {"added", strings({"Blue Hud"})}, {"dupes", json::Value::array()}}));
  const auto s = f.state();
  ASSERT_EQ(s.mods.size(), 1u);
  EXPECT_EQ(s.mods.begin()->second.name, "Blue Hud");
  EXPECT_EQ(f.folders().size(), 1u);
  EXPECT_TRUE(test::mod_folders(f.ctl->catalog.downloads_dir).empty()) << "the download is deleted";
}

TEST(ImportLink, FailuresAnswerTheirTextWithAnErrorToast) {
  ImportFixture f;
  test::HttpServer server([](httplib::Server& s, test::HttpServer&) {
    s.Get("/notes.txt",
          [](const httplib::Request&, httplib::Response& res) { res.set_content("plain", "text/plain"); });
  });
  struct Case {
    std::string link, error;
  };
  // A non-http scheme, words that are no link, and a served text file; each answers ok false with
  // its text and shows the same text in one error toast, leaving nothing in downloads or the
  // library.
  for (const Case& c : {Case{"ftp://host/x.zip", "Нужна ссылка, начинающаяся с http:// или https://"},
                        Case{"just words", "Это не похоже на ссылку"},
                        Case{server.url("/notes.txt"), "Это не .zip и не .vpk — такой файл не подходит"}}) {
    SCOPED_TRACE(c.link);
    f.host->clear();
    EXPECT_EQ(f.call("importLink", strings({c.link})), (json::Value{{"ok", false}, {"error", c.error}}));
    EXPECT_EQ(f.toasts("error"), std::vector<json::Value>{c.error});
  }
  EXPECT_TRUE(test::mod_folders(f.ctl->catalog.downloads_dir).empty());
  EXPECT_TRUE(f.folders().empty());
}

TEST(Scan, ListsTheFoldersOfTheEnvironmentOrThePickedOne) {
  ImportFixture f;
  const fs::path held = f.vpk("one/held.vpk", "held");
  f.vpk("two/fresh.vpk", "fresh");
  f.call("importPaths", json::Value::array({json::Value::array({held.string()})}));
  // The empty entry between ";;" is skipped, so there are two roots. Each listed item has the file
  // name, the root folder name as where, and known for content the library already holds.
  test::ScopedEnv dirs("ZELV_SCAN_DIRS", (f.src / "one").string() + ";;" + (f.src / "two").string());

  json::Value answer = f.call("scanLocal");
  ASSERT_EQ(answer["ok"], true);
  ASSERT_EQ(answer["list"].size(), 2u);
  EXPECT_EQ(answer["list"][0]["name"], "held.vpk");
  EXPECT_EQ(answer["list"][0]["where"], "one");
  EXPECT_EQ(answer["list"][0]["known"], true);
  EXPECT_EQ(answer["list"][1]["where"], "two");
  EXPECT_EQ(answer["list"][1]["known"], false);

  // A cancelled folder dialog answers null.
  EXPECT_TRUE(f.call("pickFolderAndScan").is_null());
  f.shell->folder = f.src / "two";
  answer = f.call("pickFolderAndScan");
  ASSERT_EQ(answer["list"].size(), 1u);
  EXPECT_EQ(answer["list"][0]["name"], "fresh.vpk");
  EXPECT_EQ(f.shell->folder_dialogs, (std::vector<std::string>{"Папка, где искать моды", "Папка, где искать моды"}));

  // A lone ";" leaves no root at all: only the game folder is searched.
  test::ScopedEnv none("ZELV_SCAN_DIRS", ";");
  EXPECT_EQ(f.call("scanLocal")["list"], json::Value::array());
  test::FakeSteam steam(f.src / "steam-root");
  const fs::path game = steam.install_game(steam.dir());
  test::write_file(game / "dota_other" / "extra_dir.vpk", test::single_vpk({"materials/e.vmt"}, "extra"));
  {
    auto st = f.ctl->lock_state();
    st->library.state.settings.gameDir = game.string();
    st->status.gameDir = game.string();
  }
  // In the game folder pass the name holds the subfolder and file joined by " / ", and where names
  // the game folder and that subfolder.
  answer = f.call("scanLocal");
  ASSERT_EQ(answer["list"].size(), 1u);
  EXPECT_EQ(answer["list"][0]["name"], "dota_other / extra_dir.vpk");
  EXPECT_EQ(answer["list"][0]["where"], "Папка игры: dota_other");
  // A picked folder inside the game folder is walked as any folder, without the game folder pass.
  f.shell->folder = game / "dota_other";
  // A folder picked inside the game folder is walked as any folder: plain file name, and the
  // subfolder as where.
  answer = f.call("pickFolderAndScan");
  ASSERT_EQ(answer["list"].size(), 1u);
  EXPECT_EQ(answer["list"][0]["name"], "extra_dir.vpk");
  EXPECT_EQ(answer["list"][0]["where"], "dota_other");
}

TEST(AdoptGameModsOnce, AdoptsTheMountFolderOnceAndRemembersIt) {
  ImportFixture f;
  test::ScopedEnv home("HOME", (f.src / "home").string());
  test::ScopedEnv downloads("XDG_DOWNLOAD_DIR", (f.src / "home" / "Downloads").string());
  const fs::path game = f.src / "game";
  test::write_file(game / "dota_dutch" / "pak02_dir.vpk", test::single_vpk({"materials/p.vmt"}, "pak"));

  // Without a game folder nothing happens and nothing is saved.
  adopt_game_mods_once(*f.ctl);
  EXPECT_FALSE(f.state().migrated);
  EXPECT_FALSE(fs::exists(f.dir / "state.json"));

  {
    auto st = f.ctl->lock_state();
    st->library.state.settings.gameDir = game.string();
    st->status.gameDir = game.string();
  }
  // With a game folder set in settings and status, the package found is adopted with source type
  // "adopted", migrated turns true and the state is saved.
  adopt_game_mods_once(*f.ctl);
  auto s = f.state();
  EXPECT_TRUE(s.migrated);
  ASSERT_EQ(s.mods.size(), 1u);
  EXPECT_EQ(s.mods.begin()->second.source->type, "adopted");
  EXPECT_TRUE(fs::exists(f.dir / "state.json"));

  // Once only, even when the folder holds new paks.
  test::write_file(game / "dota_dutch" / "pak03_dir.vpk", test::single_vpk({"materials/q.vmt"}, "q"));
  adopt_game_mods_once(*f.ctl);
  EXPECT_EQ(f.state().mods.size(), 1u);
}

}  // namespace

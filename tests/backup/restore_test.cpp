/*
 * Drives the backup methods through a dispatcher over a data folder and a fake shell: an export
 * writes a zip whose first member is a JSON manifest, followed by the files under library/, while
 * backupInfo summarises a backup and backupImport maps its mods, order, profiles and settings onto
 * the current library. Each test builds a library state, writes or exports a backup, calls the
 * methods by name, and then checks the saved state, the files under library/, the toasts and the
 * history labels. Every restore, whether it succeeds or fails, is expected to leave no ".restore-"
 * scratch entry in the data folder. The last test covers the daily state copies under backups/:
 * how they are listed, restored and undone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "controller/data_fixture.hpp"
#include "features/backups.hpp"
#include "controller/runtime/tasks.hpp"
#include "controller/tools/window_methods.hpp"
#include "core/library/mod_record.hpp"
#include "core/library/profile_record.hpp"
#include "core/library/state_file.hpp"
#include "support/fake_shell.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"
#include "support/zip_builder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelv;
using json::Value;
using test::args;
using test::ZipBuilder;

// A data folder's controller whose method table has the window methods too, over a fake shell.
struct Backups : test::DataFolderController {
  // The fake shell answers dialogs: tests set `saved` to the path a save dialog returns, and read
  // `save_dialogs` to see what the dialog was asked.
  std::shared_ptr<test::FakeShell> shell = std::make_shared<test::FakeShell>();

  explicit Backups(const library::State& state = library::default_state()) : DataFolderController(state) {
    // The base controller's table is replaced by one that also holds the window methods, because
    // the export's save dialog and backupPick reach the shell through them.
    controller::MethodTable table = controller::build_method_table();
    controller::register_window_methods(table, shell);
    // The dispatcher gets the controller through a lambda over this fixture, so it reaches
    // whatever `ctl` the fixture holds.
    d = std::make_unique<controller::Dispatcher>(std::move(table), [this] { return ctl; });
  }
  fs::path data() const { return dir.path(); }
  // Every file under the data folder's library, as "<id>/<path>".
  std::vector<std::string> library_files() const {
    std::vector<std::string> out;
    // A data folder without library/ gives an empty list, because iterating a missing directory
    // would throw.
    if (!fs::exists(data() / "library")) return out;
    for (const auto& e : fs::recursive_directory_iterator(data() / "library"))
      if (!e.is_directory()) out.push_back(fs::relative(e.path(), data() / "library").generic_string());
    // Sorted, so that two libraries can be compared whatever order the directory walk returns.
    std::sort(out.begin(), out.end());
    return out;
  }
  // True when a ".restore-..." scratch entry is left in the data folder; every test expects none
  // after a restore, on success and on failure alike.
  bool leftovers() const {
    for (const auto& e : fs::directory_iterator(data()))
      if (e.path().filename().string().starts_with(".restore-")) return true;
    return false;
  }
};

// The name defaults to "Mod <id>", the form the import's `added` list reports; the fingerprint is
// what a restore matches library mods by.
library::ModRec mod(std::string id, std::string fingerprint, std::string name = "") {
  library::ModRec m = test::store_mod(id, name.empty() ? "Mod " + id : name);
  m.fingerprint = std::move(fingerprint);
  return m;
}

library::Profile profile(std::string id, std::string name, std::vector<std::string> enabled, bool builtin = false) {
  return library::Profile{std::move(id), std::move(name), std::move(enabled), builtin, Value::object()};
}

Value mod_value(const library::ModRec& m) { return library::mod_to_value(m); }

// A backup with the manifest `manifest` first, then `files` as {name, content}.
void write_backup(const fs::path& path, const Value& manifest,
                  const std::vector<std::pair<std::string, std::string>>& files = {}) {
  ZipBuilder zip;
  // The manifest is always the first member and is stored deflated; the other members use whatever
  // method the builder picks by default.
  zip.add("zelvora-backup.json", json::dump_pretty(manifest), test::ZipMember::Method::Deflated);
  for (const auto& [name, data] : files) zip.add(name, data);
  zip.write(path);
}

Value manifest(Value mods, Value order, Value profiles = Value::array(), std::string active = "main") {
  return Value{{"format", 1},
               {"app", "Zelvora"},
               {"version", "1.0"},
               {"createdAt", 1700000000000},
               {"mods", mods},
               {"order", order},
               {"profiles", profiles},
               {"activeProfile", active},
               {"settings", Value::object()},
               {"console", nullptr},
               {"random", nullptr}};
}

// The directory file of a small package holding one file, named and filled after `tag`.
std::string vpk(const std::string& tag) { return test::VpkBuilder().add("x/" + tag + ".txt", tag).dir_bytes(); }

// Asks the system shell whether an unzip command exists, so the independent archive check runs
// only where it can.
bool unzip_available() { return std::system("command -v unzip >/dev/null 2>&1") == 0; }

TEST(BackupRoundTrip, EverythingComesBackOnAnotherComputer) {
  library::State a = library::default_state();
  // m_lost is left out of `order`, so the restore has to place it; it is expected to end up last.
  for (auto m : {mod("m_a", "fa"), mod("m_b", "fb"), mod("m_lost", "fl")}) {
    std::string id = m.id;
    a.mods.insert_or_assign(std::move(id), std::move(m));
  }
  a.order = {"m_a", "m_b"};
  // p_1 enables m_b before m_a; after the round trip its list follows the library order, becoming
  // {m_a, m_b}.
  a.profiles = {profile("main", "Основной", {"m_a"}), profile("p_1", "Мой", {"m_b", "m_a"}),
                profile("clean", "Чистая Dota", {}, true)};
  a.activeProfile = "p_1";
  a.settings.theme = "dark";
  a.settings.modFolder = "dota_zz";
  // gameDir, updateUrl and autostart are bound to the computer and are expected not to travel: the
  // target keeps its own game folder, gets no update feed and has autostart off.
  a.settings.gameDir = "/A/game";
  a.settings.updateUrl = "https://a.test/feed";
  a.settings.autostart = true;
  a.settings.other_keys = Value{{"onboarded", true}};
  a.console = library::ConsoleState{Value{{"fps_max", 240}}, "bind x y"};
  a.random = library::RandomState{true, {"huds"}, std::nullopt};
  Backups from(a);
  // 300,000 bytes of a varying pattern, so that m_a carries a large member that cannot compress to
  // almost nothing; its bytes are compared exactly after the restore.
  std::string noise(300'000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7919 % 251);
  const std::string pak = test::VpkBuilder().add("x/noise.bin", noise).dir_bytes();
  test::write_file(from.data() / "library/m_a/u0_dir.vpk", pak);
  test::write_file(from.data() / "library/m_b/u0_dir.vpk", vpk("b"));
  test::write_file(from.data() / "library/m_lost/u0_dir.vpk", vpk("lost"));
  test::write_file(from.data() / "library/m_a/maps/x.bsp", "map");
  test::write_file(from.data() / "library/m_a/paths.json", "[\"a\"]");

  test::TempDir out;
  const fs::path file = out / "b.zelvbak";
  // The fake save dialog answers with this path.
  from.shell->saved = file;
  Value answer = from.call("backupExport");
  ASSERT_EQ(answer["ok"], true) << answer;
  EXPECT_EQ(answer["mods"], 3);
  // The reported size is the size of the file actually written.
  EXPECT_EQ(answer["size"], fs::file_size(file));
  ASSERT_EQ(from.shell->save_dialogs.size(), 1u);
  // The dialog suggests a name built from today's date string, and it allows only the .zelvbak
  // extension.
  EXPECT_EQ(from.shell->save_dialogs[0].file_name, "Zelvora " + features::today_string() + ".zelvbak");
  EXPECT_EQ(from.shell->save_dialogs[0].extensions, std::vector<std::string>{"zelvbak"});
  EXPECT_EQ(from.toasts().back()["kind"], "success");
  if (unzip_available()) {
    // The archive must pass a quiet integrity test by an independent unzip.
    EXPECT_EQ(std::system(("unzip -tqq '" + file.string() + "' >/dev/null").c_str()), 0);
  }
  // A cancelled dialog does nothing.
  EXPECT_EQ(from.call("backupExport"), (Value{{"ok", false}}));

  library::State b = library::default_state();
  b.settings.gameDir = "/B/game";
  Backups to(b);
  // On a computer with no mods, every backup mod counts as new, and the list of profile names
  // leaves out the built-in profile.
  Value info = to.call("backupInfo", args(file.string()));
  EXPECT_EQ(info["mods"], 3);
  EXPECT_EQ(info["newMods"], 3);
  EXPECT_EQ(info["profiles"], (Value{"Основной", "Мой"}));
  answer = to.call("backupImport", args(file.string()));
  ASSERT_EQ(answer["ok"], true) << answer;
  // `added` holds the names of the mods brought in, and `total` is the count of mods in the
  // backup.
  EXPECT_EQ(answer["added"], (Value{"Mod m_a", "Mod m_b", "Mod m_lost"}));
  EXPECT_EQ(answer["total"], 3);

  // Every file, including m_a's map and paths.json, comes across under the same relative path.
  EXPECT_EQ(to.library_files(), from.library_files());
  EXPECT_EQ(test::read_file(to.data() / "library/m_a/u0_dir.vpk"), pak);
  const library::State got = to.saved();
  for (const auto& [id, m] : a.mods) EXPECT_EQ(*got.mods.find(id), m) << id;
  EXPECT_EQ(got.order, (std::vector<std::string>{"m_a", "m_b", "m_lost"}));
  EXPECT_EQ(got.profiles,
            (std::vector<library::Profile>{profile("main", "Основной", {"m_a"}), profile("p_1", "Мой", {"m_a", "m_b"}),
                                           profile("clean", "Чистая Dota", {}, true)}));
  EXPECT_EQ(got.activeProfile, "p_1");
  // All settings other than the machine-bound ones travel as they were.
  library::Settings want = a.settings;
  want.gameDir = "/B/game";
  want.updateUrl = std::nullopt;
  want.autostart = false;
  EXPECT_EQ(got.settings, want);
  EXPECT_EQ(got.console, a.console);
  EXPECT_EQ(got.random, a.random);
  EXPECT_FALSE(to.leftovers());
  // The restore is recorded in history under its own label.
  EXPECT_EQ(to.history_labels().front(), "Восстановление из копии");
}

// The page's cancel button pressed as soon as the task shows: the export stops at its next write.
TEST(BackupExport, CancelledLeavesNoPartAndNoErrorToast) {
  library::State a = library::default_state();
  a.mods.insert_or_assign("m_a", mod("m_a", "fa"));
  a.order = {"m_a"};
  Backups f(a);
  // 64 MiB (64 << 20) of a single byte, so the export is still writing when the cancel arrives.
  test::write_file(f.data() / "library/m_a/u0_000.vpk", std::string(64 << 20, 'v'));
  // This thread watches the host's events and cancels the task in the first non-empty "tasks"
  // payload; the wait ends once cancel_task reports success.
  std::thread canceller([&] {
    f.host->wait_until([&](const std::vector<test::FakeHost::Event>& events) {
      for (const auto& e : events)
        if (e.name == "tasks" && e.payload.is_array() && !e.payload.empty())
          return controller::cancel_task(*f.ctl, e.payload[0]["id"].get<std::string>());
      return false;
    });
  });
  test::TempDir out;
  f.shell->saved = out / "b.zelvbak";
  // Messages are switched to English, so the cancel answer reads "Canceled".
  i18n::set_lang("en");
  const Value answer = f.call("backupExport");
  canceller.join();
  EXPECT_EQ(answer, (Value{{"ok", false}, {"error", "Canceled"}}));
  // The partial archive is removed, so the output folder stays empty.
  EXPECT_TRUE(fs::is_empty(out.path()));
  for (const auto& t : f.toasts()) EXPECT_NE(t["kind"], "error") << t;
  // The cancelled task is gone from the task list.
  EXPECT_TRUE(f.ctl->tasks.get().empty());
}

TEST(BackupRestore, MapsBackupModsOntoTheLibrary) {
  library::State lib = library::default_state();
  // m_l3 has an empty fingerprint, so no backup mod can match it by fingerprint.
  for (auto m : {mod("m_l1", "f1"), mod("m_l2", "f2"), mod("m_l3", "")}) {
    std::string id = m.id;
    lib.mods.insert_or_assign(std::move(id), std::move(m));
  }
  lib.order = {"m_l1", "m_l2", "m_l3"};
  lib.profiles = {profile("main", "Основной", {"m_l3"}), profile("p_lib", "Своя", {"m_l3", "m_l1"}),
                  profile("clean", "Чистая Dota", {}, true)};
  Backups f(lib);

  // A mod whose preview path points outside its own folder; it is expected not to be added.
  library::ModRec evil = mod("m_b6", "f6");
  evil.preview = "../evil.png";
  // These backup mods set up the mapping cases: m_l1 reuses a library id with another fingerprint,
  // m_b1 and m_b2 both carry m_l2's fingerprint f2, m_b3 has no fingerprint, bad.id has a dot in
  // its id, and m_b7 has no files in the archive.
  const Value mods{mod_value(mod("m_l1", "other")),
                   mod_value(mod("m_b1", "f2")),
                   mod_value(mod("m_b2", "f2")),
                   mod_value(mod("m_b3", "", "B3")),
                   mod_value(mod("m_b4", "f4", "B4")),
                   mod_value(mod("bad.id", "f5")),
                   mod_value(evil),
                   mod_value(mod("m_b7", "f7"))};
  const Value order{"m_b3", "m_b2", "m_b1", "m_l1", "bad.id", "m_b6", "m_b7"};
  // The profiles cover an edited main, an unnamed new profile, the built-in clean with other
  // contents, a built-in profile the library lacks, and a profile whose id holds a space.
  const Value profiles{library::profile_to_value(profile("main", "Main B", {"m_b1", "m_b2", "m_b3", "bad.id"})),
                       library::profile_to_value(profile("p_new", "", {"m_l1", "m_b2"})),
                       library::profile_to_value(profile("clean", "Clean B", {"m_b3"}, true)),
                       library::profile_to_value(profile("gone", "Built-in elsewhere", {}, true)),
                       library::profile_to_value(profile("bad id", "Bad", {"m_b3"}))};
  // The backup sits beside the data folder and is named after it, so it never lies inside the
  // library.
  const fs::path file = f.data().parent_path() / (f.data().filename().string() + "-map.zelvbak");
  write_backup(file, manifest(mods, order, profiles, "p_new"),
               {{"library/m_l1/u0_dir.vpk", "backup l1"},
                {"library/m_b1/u0_dir.vpk", "b1"},
                {"library/m_b3/u0_dir.vpk", vpk("b3")},
                {"library/m_b4/u0_dir.vpk", vpk("b4")},
                {"library/m_b4/maps/m.bsp", "b4 map"},
                {"library/bad.id/u0_dir.vpk", "bad"},
                {"library/m_b6/u0_dir.vpk", "evil"}});

  Value info = f.call("backupInfo", args(file.string()));
  EXPECT_EQ(info["newMods"], 4);  // m_b4, bad.id, m_b6, m_b7
  // Built-in profiles are left out of the names; the empty name and the profile with the bad id
  // still show.
  EXPECT_EQ(info["profiles"], (Value{"Main B", "", "Bad"}));

  // The second argument is withSettings; false keeps the current settings.
  Value answer = f.call("backupImport", args(file.string(), false));
  fs::remove(file);
  ASSERT_EQ(answer["ok"], true) << answer;
  // Only m_b3 and m_b4 become new records: m_b1 and m_b2 fold onto m_l2, m_l1 stays the library's
  // own, and bad.id, m_b6 and m_b7 are not taken in.
  EXPECT_EQ(answer["added"], (Value{"B3", "B4"}));
  // `total` counts all eight mods in the backup, not the size of the library after the import.
  EXPECT_EQ(answer["total"], 8);
  EXPECT_EQ(f.toasts().back(), (Value{{"text", "Восстановлено. Добавлено модов: 2"}, {"kind", "success"}}));

  const library::State got = f.saved();
  // The backup order m_b3, m_b2, m_b1, m_l1 becomes m_b3, then m_l2 once for both f2 mods, then
  // m_l1. After these come m_l3, which the backup does not name, and m_b4, which is among the
  // backup's mods but not in its order.
  EXPECT_EQ(got.order, (std::vector<std::string>{"m_b3", "m_l2", "m_l1", "m_l3", "m_b4"}));
  // main takes the backup's name, with its mods mapped and deduplicated; p_lib, which the backup
  // lacks, stays; p_new gets the default name because its own is empty; the library's built-in
  // clean stays unchanged; the unknown built-in and the bad id are dropped. Enabled lists follow
  // the new order, so p_lib's {m_l3, m_l1} becomes {m_l1, m_l3}.
  EXPECT_EQ(got.profiles,
            (std::vector<library::Profile>{
                profile("main", "Main B", {"m_b3", "m_l2"}), profile("p_lib", "Своя", {"m_l1", "m_l3"}),
                profile("p_new", "Профиль", {"m_l2", "m_l1"}), profile("clean", "Чистая Dota", {}, true)}));
  EXPECT_EQ(got.activeProfile, "p_new");
  // The library's m_l1 keeps its own fingerprint, and its package keeps the library content, not
  // "backup l1".
  EXPECT_EQ(got.mods.find("m_l1")->fingerprint, "f1");
  EXPECT_EQ(f.library_files(), (std::vector<std::string>{"m_b3/u0_dir.vpk", "m_b4/maps/m.bsp", "m_b4/u0_dir.vpk",
                                                         "m_l1/u0_dir.vpk", "m_l2/u0_dir.vpk", "m_l3/u0_dir.vpk"}));
  EXPECT_EQ(test::read_file(f.data() / "library/m_l1/u0_dir.vpk"), "vpk");
  EXPECT_FALSE(f.leftovers());
  // The restore schedules a sync.
  EXPECT_TRUE(f.sync_scheduled());

  // Again: everything is in place now, and nothing is extracted.
  write_backup(file, manifest(Value{mods[3], mods[4]}, Value{"m_b4", "m_b3"}), {{"library/m_b3/u0_dir.vpk", "new"}});
  answer = f.call("backupImport", args(file.string()));
  fs::remove(file);
  EXPECT_EQ(answer["added"], Value::array());
  EXPECT_EQ(f.toasts().back()["text"], "Восстановлено. Все моды из копии уже были на месте");
  // The existing m_b3 package is not overwritten by the backup's "new" content.
  EXPECT_EQ(test::read_file(f.data() / "library/m_b3/u0_dir.vpk"), vpk("b3"));
  // The backup's two mods move to the front in its order; the rest keep their relative places
  // after them.
  EXPECT_EQ(f.saved().order, (std::vector<std::string>{"m_b4", "m_b3", "m_l2", "m_l1", "m_l3"}));
}

// Backups made to harm: whatever they hold, nothing is written outside the data folder, no unsafe
// name or setting is taken in, and a failure leaves the library as it was.
TEST(BackupRestore, HostileBackupsChangeNothingUnsafe) {
  struct Case {
    std::string name;
    Value manifest;
    std::vector<std::pair<std::string, std::string>> files;
    // Runs on the written archive to corrupt its headers before the import; null when the archive
    // is used as written.
    std::function<void(const fs::path& file)> damage;
    // Whether the import answers ok: unsafe entries are skipped without failing the restore, while
    // the package and size checks fail the whole restore.
    bool ok;
    std::vector<std::string> library;  // files under library/ afterwards
    std::string error = {};            // the failure's text, when it matters
  };
  // Four levels of .. reach past the data folder; after each import, the test looks for an
  // "escape" entry in the data folder's parent, in the temp folder and at the root.
  const std::string escape = "../../../../escape/x";
  library::ModRec bad_unit = mod("m_u", "fu");
  // A unit name that climbs out of the mod folder; the mod is skipped, yet the import still
  // succeeds.
  bad_unit.units = {library::Unit{"../../escape_dir.vpk", {}, 1}};
  Value long_manifest = manifest(Value{mod_value(mod("m_ok", "fo"))}, Value{"m_ok"});
  // 1000 spaces of padding give the manifest some real size before its declared size is raised
  // past the limit.
  long_manifest["padding"] = std::string(1000, ' ');
  // In the first case, backslash paths, absolute paths, drive-like names, "." segments, empty
  // segments and ".." segments are all dropped, so only a.vpk and u0_dir.vpk land in the library.
  const std::vector<Case> cases{
      {"traversal entries",
       manifest(Value{mod_value(mod("m_ok", "fo"))}, Value{"m_ok"}),
       {{"library/m_ok/a.vpk", "a"},
        {"library/m_ok/" + escape, "x"},
        {"library\\m_ok\\..\\..\\..\\escape\\y", "y"},
        {"/escape/z", "z"},
        {"library/m_ok/c:x", "c"},
        {"library/m_ok/./b", "b"},
        {"library/m_ok//b", "b"},
        {"library/../escape/x", "x"},
        {"library/m_ok/u0_dir.vpk", vpk("ok")}},
       nullptr,
       true,
       {"m_ok/a.vpk", "m_ok/u0_dir.vpk"}},
      {"bad ids",
       manifest(Value{mod_value(mod("..", "f1")), mod_value(mod("a.b", "f2")), mod_value(mod("", "f3")),
                      mod_value(mod(std::string(65, 'a'), "f4")), mod_value(mod("m ok", "f5"))},
                Value{"..", "a.b"}),
       {{"library/../escape/x", "x"},
        {"library/a.b/x", "x"},
        {"library/" + std::string(65, 'a') + "/x", "x"},
        {"library/m ok/x", "x"}},
       nullptr,
       true,
       {}},
      {"bad unit name",
       manifest(Value{mod_value(bad_unit)}, Value{"m_u"}),
       {{"library/m_u/u0_dir.vpk", "u"}},
       nullptr,
       true,
       {}},
      {"link entry",
       manifest(Value{mod_value(mod("m_ok", "fo"))}, Value{"m_ok"}),
       {{"library/m_ok/a.vpk", "a"}, {"library/m_ok/link", "/etc/passwd"}, {"library/m_ok/u0_dir.vpk", vpk("ok")}},
       [](const fs::path& file) {
         // Mark the second member as a Unix symbolic link.
         const auto layout = test::read_layout(file);
         const std::uint64_t at = layout.members[2].central_offset;
         test::patch_file(file, at + 5, std::string(1, '\x03'));
         test::patch_file(file, at + 38, std::string("\0\0\xFF\xA1", 4));
       },
       true,
       {"m_ok/a.vpk", "m_ok/u0_dir.vpk"}},
      // Restored mods are held to what an import checks: packages are read as packages, and sizes
      // are bounded before anything is written.
      {"not a package",
       manifest(Value{mod_value(mod("m_ok", "fo"))}, Value{"m_ok"}),
       {{"library/m_ok/u0_dir.vpk", std::string(4096, 'z')}},
       nullptr,
       false,
       {}},
      {"package without its part",
       manifest(Value{mod_value(mod("m_ok", "fo"))}, Value{"m_ok"}),
       {{"library/m_ok/u0_dir.vpk", test::VpkBuilder().add("x/a.txt", "a", 0).dir_bytes()}},
       nullptr,
       false,
       {},
       "Не хватает частей VPK (u0_000.vpk)"},
      {"more than an import may bring",
       manifest(Value{mod_value(mod("m_ok", "fo"))}, Value{"m_ok"}),
       {{"library/m_ok/u0_dir.vpk", vpk("ok")},
        {"library/m_ok/a", "a"},
        {"library/m_ok/b", "b"},
        {"library/m_ok/c", "c"}},
       [](const fs::path& file) {
         // Members 2, 3 and 4 each declare 0xFFFFFFF0 bytes, about 4.29 GB, so together about 12.9
         // GB, above the 8 GB an import accepts; the restore refuses before writing anything.
         for (std::size_t member : {2u, 3u, 4u}) test::set_declared_size(file, member, 0xFFFFFFF0u);
       },
       false,
       {},
       "Архив слишком большой (больше 8 ГБ)"},
      {"oversized manifest",
       long_manifest,
       {{"library/m_ok/a.vpk", "a"}},
       [](const fs::path& file) { test::set_declared_size(file, 0, (64u << 20) + 1); },
       false,
       {}},
      {"entry larger than declared",
       manifest(Value{mod_value(mod("m_ok", "fo")), mod_value(mod("m_big", "fb"))}, Value{"m_ok", "m_big"}),
       {{"library/m_ok/a.vpk", "a"}, {"library/m_big/a.vpk", std::string(5000, 'b')}},
       [](const fs::path& file) { test::set_declared_size(file, 2, 100); },
       false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh data folder with the default state.
    Backups f;
    test::TempDir out;
    const fs::path file = out / "x.zelvbak";
    write_backup(file, c.manifest, c.files);
    if (c.damage) c.damage(file);
    // The state is kept from before the import, to show that a failing restore changes no mod
    // record.
    const library::State before = f.saved();
    Value answer = f.call("backupImport", args(file.string()));
    EXPECT_EQ(answer["ok"], c.ok) << answer;
    EXPECT_EQ(f.library_files(), c.library);
    EXPECT_FALSE(f.leftovers());
    // Nothing named "escape" may appear beside the data folder, in the temp folder or at the
    // filesystem root.
    for (const fs::path& root : {f.data().parent_path(), out.path(), fs::path("/")})
      EXPECT_FALSE(fs::exists(root / "escape")) << root;
    if (!c.ok) {
      EXPECT_EQ(f.saved().mods, before.mods);
      EXPECT_EQ(f.toasts().back()["kind"], "error");
    }
    if (!c.error.empty()) {
      EXPECT_EQ(answer["error"], c.error);
    }
  }
}

TEST(BackupRestore, SettingsAreHeldToTheRulesOfAChangeByTheUser) {
  Backups f;
  const library::Settings before = f.saved().settings;
  Value m = manifest(Value::array(), Value::array());
  // modFolder with .., a numeric mount, an unknown game language, a foreign game folder, an update
  // feed and autostart are all refused. theme, liquid and uiLang are taken. favorites keeps only
  // non-empty strings, so {"a", 5, ""} becomes {"a"}.
  m["settings"] = Value{{"modFolder", "../../x"}, {"mount", 5},
                        {"theme", "dark"},        {"gameLang", "klingon"},
                        {"gameDir", "/evil"},     {"updateUrl", "http://evil.test/"},
                        {"autostart", true},      {"liquid", false},
                        {"uiLang", "en"},         {"favorites", Value{"a", 5, ""}}};
  test::TempDir out;
  write_backup(out / "s.zelvbak", m);
  ASSERT_EQ(f.call("backupImport", args((out / "s.zelvbak").string()))["ok"], true);
  const library::Settings got = f.saved().settings;
  EXPECT_EQ(got.modFolder, before.modFolder);
  EXPECT_EQ(got.mount, before.mount);
  EXPECT_EQ(got.gameLang, before.gameLang);
  EXPECT_EQ(got.gameDir, before.gameDir);
  EXPECT_EQ(got.updateUrl, before.updateUrl);
  EXPECT_FALSE(got.autostart);
  EXPECT_EQ(got.theme, "dark");
  EXPECT_FALSE(got.liquid);
  EXPECT_EQ(got.uiLang, "en");
  EXPECT_EQ(got.other_keys["favorites"], (Value{"a"}));
  EXPECT_EQ(i18n::current_lang(), "en");

  // withSettings false keeps them all.
  m["settings"] = Value{{"theme", "light"}};
  write_backup(out / "s.zelvbak", m);
  // With withSettings false, the light theme in the backup is ignored.
  ASSERT_EQ(f.call("backupImport", args((out / "s.zelvbak").string(), false))["ok"], true);
  EXPECT_EQ(f.saved().settings.theme, "dark");
}

// A folder of a backup mod's id that no record holds is not the backup's to take, and never makes
// the restore fail: the mod comes in under a new id, and the folder stays as it is.
TEST(BackupRestore, AFolderNoRecordNamesStaysAndTheModComesInBesideIt) {
  Backups f;
  // A folder named like a backup mod, but with no record in the state.
  test::write_file(f.data() / "library/m_n2/keep.txt", "mine");
  test::TempDir out;
  write_backup(out / "b.zelvbak",
               manifest(Value{mod_value(mod("m_n1", "f1")), mod_value(mod("m_n2", "f2", "N2"))}, Value{"m_n2", "m_n1"}),
               {{"library/m_n1/u0_dir.vpk", vpk("1")}, {"library/m_n2/u0_dir.vpk", vpk("2")}});
  Value answer = f.call("backupImport", args((out / "b.zelvbak").string()));
  ASSERT_EQ(answer["ok"], true) << answer;
  EXPECT_EQ(test::read_file(f.data() / "library/m_n2/keep.txt"), "mine");
  const library::State got = f.saved();
  EXPECT_FALSE(got.mods.contains("m_n2"));
  ASSERT_EQ(got.order.size(), 2u);
  // m_n2 was first in the backup order, so its fresh id comes first, and its name and package move
  // with it.
  const std::string fresh = got.order[0];
  EXPECT_EQ(got.order[1], "m_n1");
  EXPECT_EQ(got.mods.find(fresh)->name, "N2");
  EXPECT_EQ(test::read_file(f.data() / "library" / fresh / "u0_dir.vpk"), vpk("2"));
  EXPECT_FALSE(f.leftovers());
}

TEST(BackupRestore, AFailedMoveIntoTheLibraryLeavesItAsItWas) {
  Backups f;
  const library::State before = f.saved();
  test::TempDir out;
  write_backup(out / "b.zelvbak",
               manifest(Value{mod_value(mod("m_n1", "f1")), mod_value(mod("m_n2", "f2"))}, Value{"m_n1", "m_n2"}),
               {{"library/m_n1/u0_dir.vpk", vpk("1")}, {"library/m_n2/u0_dir.vpk", vpk("2")}});
  // Any rename whose target is named m_n2 fails as if the disk were full, which puts a fault in
  // the middle of moving mods into the library.
  fsutil::test_hooks::set_fault_hook([](fsutil::test_hooks::Op op, const fs::path& p) {
    return op == fsutil::test_hooks::Op::Rename && p.filename() == "m_n2"
               ? std::make_error_code(std::errc::no_space_on_device)
               : std::error_code{};
  });
  Value answer = f.call("backupImport", args((out / "b.zelvbak").string()));
  // The hook is global, so it is cleared right away and later file operations are not failed.
  fsutil::test_hooks::set_fault_hook(nullptr);
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(f.library_files(), std::vector<std::string>{});
  EXPECT_FALSE(f.leftovers());
  // The controller's live state has no m_n1 either, not only the saved file.
  EXPECT_FALSE(f.ctl->lock_state()->library.state.mods.contains("m_n1"));
  EXPECT_EQ(f.saved().order, before.order);
  // Even a failed restore leaves a history entry under the restore label.
  EXPECT_EQ(f.history_labels().front(), "Восстановление из копии");

  // Not a backup, a missing file, a cancelled pick.
  test::write_file(out / "n.zip", "not a zip");
  // A missing file answers just {ok: false}.
  EXPECT_EQ(f.call("backupInfo", args((out / "missing.zelvbak").string())), (Value{{"ok", false}}));
  EXPECT_EQ(f.call("backupInfo", args((out / "n.zip").string()))["ok"], false);
  // With no file picked in the fake shell, backupPick answers null.
  EXPECT_EQ(f.call("backupPick"), Value());
}

TEST(DailyCopies, ListedNewestFirstRestoredWithTheirLabelAndUndone) {
  library::State state = library::default_state();
  for (auto m : {mod("m_1", "f1"), mod("m_2", "f2")}) {
    std::string id = m.id;
    state.mods.insert_or_assign(std::move(id), std::move(m));
  }
  state.order = {"m_1", "m_2"};
  state.profiles = {profile("main", "Основной", {"m_1"}), profile("clean", "Чистая Dota", {}, true)};
  Backups f(state);
  const fs::path backups = f.data() / "backups";
  library::State day = state;
  day.order = {"m_2", "m_1"};
  day.profiles = {profile("main", "Основной", {"m_2"}), profile("p_x", "X", {"m_1", "m_2"}),
                  profile("clean", "Чистая Dota", {}, true)};
  day.activeProfile = "p_x";
  // A real state file for 03-14, with the mods reordered, an extra profile and a different active
  // profile.
  test::write_file(backups / "state-2025-03-14.json", library::state_to_text(day));
  // 03-15 parses with one profile and no mods. 03-16 holds its profiles as an object and is not
  // listed. The wrong-case name, the one-digit-month name and notes.txt are ignored.
  test::write_file(backups / "state-2025-03-15.json", R"({"profiles": [{"id": "main"}], "order": []})");
  test::write_file(backups / "state-2025-03-16.json", R"({"mods": {}, "profiles": {}})");
  test::write_file(backups / "State-2025-03-17.json", R"({"profiles": []})");
  test::write_file(backups / "state-2025-3-18.json", R"({"profiles": []})");
  test::write_file(backups / "notes.txt", "");

  // Copies are listed newest first, and the profile count leaves out the built-in profile, so
  // 03-14 shows 2 of its 3.
  EXPECT_EQ(f.call("autoBackups"),
            (Value{Value{{"id", "state-2025-03-15.json"}, {"day", "2025-03-15"}, {"mods", 0}, {"profiles", 1}},
                   Value{{"id", "state-2025-03-14.json"}, {"day", "2025-03-14"}, {"mods", 2}, {"profiles", 2}}}));

  // A path with .., an empty name, a day with no copy, a copy that is not listed, and a
  // non-snapshot file are all refused, with no history entry and no toast.
  for (const char* bad : {"../state.json", "", "state-2025-03-13.json", "state-2025-03-16.json", "notes.txt"})
    EXPECT_EQ(f.call("restoreAutoBackup", args(bad)), (Value{{"ok", false}})) << bad;
  EXPECT_TRUE(f.history_labels().empty());
  EXPECT_TRUE(f.toasts().empty());

  // The restore takes the order, profiles and active profile from the copy, and it is labelled
  // with the copy's day.
  EXPECT_EQ(f.call("restoreAutoBackup", args("state-2025-03-14.json")), (Value{{"ok", true}}));
  EXPECT_EQ(f.history_labels().front(), "Список модов за 2025-03-14");
  EXPECT_EQ(f.toasts().back()["text"], "Порядок, профили и включённые моды — как 2025-03-14");
  library::State got = f.saved();
  EXPECT_EQ(got.order, day.order);
  EXPECT_EQ(got.activeProfile, "p_x");
  EXPECT_EQ(got.profiles.size(), 3u);

  // undo brings back the state from before the restore.
  EXPECT_EQ(f.call("undo"), (Value{{"ok", true}}));
  got = f.saved();
  EXPECT_EQ(got.order, state.order);
  EXPECT_EQ(got.activeProfile, "main");
  EXPECT_EQ(got.profiles.front(), state.profiles.front());
}

}  // namespace

// A restore and a catalog install killed at chosen points. The test program runs itself again as the
// child that does the work; the child kills itself with SIGKILL when it reaches the point (a file
// operation the point names), so the kill lands exactly there. The next start must leave no mod
// folder that nothing names and no work folder or file, and the same restore or install must then
// succeed. A child may also stop at its point and wait for the test's word (two FIFOs), so that a
// start beside the running work can be tried on it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog_fixture.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/mod_record.hpp"
#include "core/util/digest.hpp"
#include "features/disk.hpp"
#include "importer/import_support.hpp"
#include "support/child_process.hpp"
#include "support/fake_host.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelv;
using fsutil::test_hooks::Op;
using json::Value;

constexpr const char* kPointEnv = "ZELV_TEST_KILL_AT";
constexpr const char* kDataEnv = "ZELV_TEST_KILL_DATA";
constexpr const char* kBackupEnv = "ZELV_TEST_KILL_BACKUP";
constexpr const char* kPauseEnv = "ZELV_TEST_PAUSE_AT";  // the folder of the two FIFOs
constexpr const char* kCatalogKey = "heroes/hat.vpk";

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool name_starts(const fs::path& p, std::string_view prefix) { return p.filename().string().starts_with(prefix); }

// The file operation each point stands for.
bool at_point(const std::string& point, Op op, const fs::path& p) {
  if (point == "restore: second folder moved in") return op == Op::Rename && p.filename() == "m_r2";
  if (point == "restore: records saved") return op == Op::Write && name_starts(p, "state.json");
  if (point == "restore: work folder removed") return op == Op::Remove && name_starts(p, ".restore-");
  if (point == "install: mod half built") return op == Op::Write && name_starts(p, "paths.json");
  if (point == "install: record saved") return op == Op::Write && name_starts(p, "state.json");
  if (point == "remove: record saved") return op == Op::Write && name_starts(p, "state.json");
  if (point == "undo: record saved") {
    // The first record saved after the mod's folder came back from the trash.
    static bool back = false;
    if (op == Op::Rename && p.filename() == "m_a" && p.parent_path().filename() == "library") back = true;
    return back && op == Op::Write && name_starts(p, "state.json");
  }
  return false;
}

// A controller over an existing data folder, started the way the program starts.
struct Start {
  std::shared_ptr<test::FakeHost> host = std::make_shared<test::FakeHost>();
  std::shared_ptr<controller::ControllerState> ctl;
  std::unique_ptr<controller::Dispatcher> d;

  explicit Start(const fs::path& data) {
    i18n::set_lang("ru");
    ctl = controller::new_controller(data, host, "2.2.2");
    d = std::make_unique<controller::Dispatcher>(controller::build_method_table(), [this] { return ctl; });
  }
  ~Start() {
    ctl->request_shutdown();
    ctl->jobs().join_all();
    ctl->flush_host();
  }
  Value call(std::string_view method, Value args) {
    auto answer = d->api_task(method, std::move(args));
    return answer ? *answer : Value(answer.error());
  }
  library::State state() { return ctl->lock_state()->library.state; }
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The catalog of one mod, served by `mirror`, loaded into the controller.
void publish(test::Mirror& mirror, controller::ControllerState& ctl) {
  const std::string pak = test::single_vpk({"models/heroes/axe/hat.vmdl"}, "hat");
  mirror.set("/assets/files/heroes/hat.vpk", pak);
  mirror.set("/assets/data/mods.json", R"({"modsData":{"heroes":[{"name":"Hat","file":"hat.vpk"}]}})");
  mirror.set("/assets/data/mod-hashes.json", Value{{"heroes/hat.vpk", upper(util::sha256_hex(pak))}}.dump());
  auto loaded = controller::load_catalog(ctl.catalog, true);
  ASSERT_TRUE(loaded) << loaded.error();
}

// The child's side of a pause: "here" opened for writing waits for the test to read it, "go" opened
// for reading waits for the test's word.
void tell_and_wait(const fs::path& meet) {
  std::ofstream(meet / "here") << '1';
  char c = 0;
  std::ifstream(meet / "go").get(c);
}

// The work the crash tests kill: a child of theirs, never a test of its own.
TEST(KilledChild, DoesTheWorkItIsKilledIn) {
  const std::string point = env(kPointEnv);
  if (point.empty()) GTEST_SKIP() << "runs only as the child of the crash tests";
  const std::string pause = env(kPauseEnv);
  Start start(env(kDataEnv));
  test::Mirror mirror;
  test::ScopedEnv base{"ZELV_CATALOG_BASE", mirror.base()};
  if (point.starts_with("install")) publish(mirror, *start.ctl);
  bool paused = false;
  fsutil::test_hooks::set_fault_hook([point, pause, &paused](Op op, const fs::path& p) {
    if (!paused && at_point(point, op, p)) {
      if (pause.empty()) std::raise(SIGKILL);
      paused = true;
      tell_and_wait(pause);
    }
    return std::error_code{};
  });
  Value answer;
  if (point.starts_with("restore")) {
    answer = start.call("backupImport", Value::array({env(kBackupEnv)}));
  } else if (point.starts_with("install")) {
    answer = start.call("catalogInstall", Value::array({kCatalogKey}));
  } else {
    start.call("remove", Value::array({"m_a"}));
    if (point.starts_with("undo")) start.call("undo", Value::array());
  }
  fsutil::test_hooks::set_fault_hook({});
  if (pause.empty()) {
    ADD_FAILURE() << "the kill point was never reached: " << point;
  } else {
    EXPECT_TRUE(paused) << "the pause point was never reached: " << point;
    EXPECT_EQ(answer["ok"], true) << answer;
  }
}

struct KilledWork : ::testing::Test {
  test::TempDir dir;
  fs::path data() const { return dir / "data"; }

  // Runs the child until the point kills it.
  void kill_at(const std::string& point, const fs::path& backup = {}) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    test::ChildProcess child({self.string(), "--gtest_filter=KilledChild.*"},
                             {{kPointEnv, point}, {kDataEnv, data().string()}, {kBackupEnv, backup.string()}},
                             (dir / "child.log").string());
    ASSERT_TRUE(child.started());
    // No exit code: it ended by the signal (a time-out only catches a hang).
    EXPECT_EQ(child.wait(300'000), std::nullopt) << test::read_file(dir / "child.log");
    ASSERT_FALSE(child.running());
  }

  // After a start: every folder of the library is a mod's, and no work folder or download is left.
  void expect_nothing_left_behind(Start& start) {
    std::set<std::string> folders;
    for (const auto& e : fs::directory_iterator(data() / "library")) folders.insert(e.path().filename().string());
    std::set<std::string> named;
    for (const auto& [id, mod] : start.state().mods) named.insert(id);
    EXPECT_EQ(folders, named);
    for (const auto& e : fs::directory_iterator(data()))
      EXPECT_FALSE(e.path().filename().string().starts_with(".restore-")) << e.path();
    // The downloads folder may stay, empty.
    if (fs::exists(data() / "downloads"))
      for (const auto& e : fs::directory_iterator(data() / "downloads")) ADD_FAILURE() << "left: " << e.path();
  }

  // The data folder's entries whose names start with `prefix`.
  std::vector<fs::path> entries_named(std::string_view prefix) const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(data()))
      if (name_starts(e.path(), prefix)) out.push_back(e.path());
    return out;
  }
};

// Two mods that the library lacks, each with its package.
fs::path write_backup(const fs::path& file) {
  Value mods = Value::array();
  test::ZipBuilder zip;
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string id : {"m_r1", "m_r2"}) {
    library::ModRec m = test::store_mod(id, "Mod " + id);
    m.fingerprint = "f" + id;
    mods.push_back(library::mod_to_value(m));
    files.push_back({"library/" + id + "/u0_dir.vpk", test::single_vpk({"x/" + id + ".txt"}, id)});
  }
  const Value manifest{{"format", 1}, {"mods", mods}, {"order", Value{"m_r1", "m_r2"}}};
  zip.add("zelvora-backup.json", manifest.dump());
  for (const auto& [name, bytes] : files) zip.add(name, bytes);
  zip.write(file);
  return file;
}

TEST_F(KilledWork, ARestoreKilledAnywhereLeavesNoOrphanAndRunsAgain) {
  for (const std::string point :
       {"restore: second folder moved in", "restore: records saved", "restore: work folder removed"}) {
    SCOPED_TRACE(point);
    fs::remove_all(data());
    test::write_data_dir(data(), library::default_state());
    const fs::path backup = write_backup(dir / "b.zelvbak");
    kill_at(point, backup);
    Start start(data());
    expect_nothing_left_behind(start);
    const Value answer = start.call("backupImport", Value::array({backup.string()}));
    ASSERT_EQ(answer["ok"], true) << answer;
    const library::State got = start.state();
    for (const std::string id : {"m_r1", "m_r2"}) {
      ASSERT_TRUE(got.mods.contains(id)) << id;
      EXPECT_EQ(test::read_file(data() / "library" / id / "u0_dir.vpk"), test::single_vpk({"x/" + id + ".txt"}, id));
    }
    expect_nothing_left_behind(start);
  }
}

TEST_F(KilledWork, AnInstallKilledAnywhereLeavesNoOrphanAndRunsAgain) {
  for (const std::string point : {"install: mod half built", "install: record saved"}) {
    SCOPED_TRACE(point);
    fs::remove_all(data());
    test::write_data_dir(data(), library::default_state());
    kill_at(point);
    Start start(data());
    expect_nothing_left_behind(start);
    EXPECT_TRUE(start.state().mods.empty());
    test::Mirror mirror;
    test::ScopedEnv base{"ZELV_CATALOG_BASE", mirror.base()};
    publish(mirror, *start.ctl);
    EXPECT_EQ(start.call("catalogInstall", Value::array({kCatalogKey})), (Value{{"ok", true}}));
    EXPECT_EQ(start.state().mods.size(), 1u);
    expect_nothing_left_behind(start);
  }
}

// A mod moves between the library and the trash before its record changes. Killed in between, the
// next start finds the mod where the saved records say it is, folder and all: never a record
// without its folder, nor a folder without its record.
TEST_F(KilledWork, ARemovalOrUndoKilledBeforeItsRecordKeepsTheModWhole) {
  for (const std::string point : {"remove: record saved", "undo: record saved"}) {
    SCOPED_TRACE(point);
    fs::remove_all(data());
    library::State state = library::default_state();
    state.mods.insert_or_assign("m_a", test::store_mod("m_a", "Mod A"));
    state.order = {"m_a"};
    test::write_data_dir(data(), state);
    const std::string package = test::read_file(data() / "library/m_a/u0_dir.vpk");
    kill_at(point);
    Start start(data());
    expect_nothing_left_behind(start);
    const library::State got = start.state();
    const bool in_library = got.mods.contains("m_a"), in_trash = got.trash.contains("m_a");
    EXPECT_TRUE(in_library != in_trash) << "the mod is in the library or in the trash";
    const fs::path folder = data() / (in_library ? "library" : "trash") / "m_a";
    EXPECT_EQ(test::read_file(folder / "u0_dir.vpk"), package);
    EXPECT_EQ(fs::exists(data() / "trash/m_a"), in_trash);
  }
}

// A start beside a running program (a "--cleanup-game" run, or a second program given the same
// data folder) finds the running restore's work folder, its mod folder on the way in and a download
// of the running program: none of them is its to remove. Once that program has ended, a start clears
// what is left.
TEST_F(KilledWork, AStartBesideARunningRestoreLeavesItsWorkAlone) {
  test::write_data_dir(data(), library::default_state());
  const fs::path backup = write_backup(dir / "b.zelvbak");
  const fs::path meet = dir / "meet";
  fs::create_directories(meet);
  ASSERT_EQ(::mkfifo((meet / "here").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((meet / "go").c_str(), 0600), 0);
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec);
  test::ChildProcess child({self.string(), "--gtest_filter=KilledChild.*"},
                           {{kPointEnv, "restore: second folder moved in"},
                            {kPauseEnv, meet.string()},
                            {kDataEnv, data().string()},
                            {kBackupEnv, backup.string()}},
                           (dir / "child.log").string());
  ASSERT_TRUE(child.started());
  {
    char c = 0;
    std::ifstream(meet / "here").get(c);  // the child is in the middle of its restore
  }
  const std::vector<fs::path> work = entries_named(".restore-");
  ASSERT_EQ(work.size(), 1u);
  const fs::path download = data() / "downloads" / "1700000000000-d_abc.zip";
  test::write_file(download, "a download of the running program");
  {
    Start beside(data());
    EXPECT_TRUE(fs::exists(work.front()));
    EXPECT_TRUE(fs::exists(data() / "library/m_r1/u0_dir.vpk"));
    EXPECT_TRUE(fs::exists(data() / "library/.incoming/m_r1"));
    EXPECT_TRUE(fs::exists(download));
  }
  std::ofstream(meet / "go") << '1';
  EXPECT_EQ(child.wait(300'000), 0) << test::read_file(dir / "child.log");

  Start after(data());
  const library::State got = after.state();
  EXPECT_TRUE(got.mods.contains("m_r1") && got.mods.contains("m_r2"));
  expect_nothing_left_behind(after);
}

// The disk tool's clean-up of downloads and work folders, reached while a restore runs, leaves the
// restore's work folder: the restore finishes with every mod.
TEST_F(KilledWork, TheDiskCleanupLeavesARunningRestoresWorkFolder) {
  test::write_data_dir(data(), library::default_state());
  const fs::path backup = write_backup(dir / "b.zelvbak");
  Start start(data());
  test::write_file(data() / ".restore-12/m_old/u0_dir.vpk", "left by a killed restore");
  std::optional<Value> cleaned;
  fsutil::test_hooks::set_fault_hook([&](Op op, const fs::path& p) {
    if (!cleaned && at_point("restore: second folder moved in", op, p))
      cleaned = features::disk_clean(*start.ctl, "downloads", Value());
    return std::error_code{};
  });
  const Value answer = start.call("backupImport", Value::array({backup.string()}));
  fsutil::test_hooks::set_fault_hook({});
  ASSERT_TRUE(cleaned);
  EXPECT_EQ((*cleaned)["ok"], true);
  EXPECT_FALSE(fs::exists(data() / ".restore-12")) << "a leftover is still cleaned";
  ASSERT_EQ(answer["ok"], true) << answer;
  for (const std::string id : {"m_r1", "m_r2"})
    EXPECT_EQ(test::read_file(data() / "library" / id / "u0_dir.vpk"), test::single_vpk({"x/" + id + ".txt"}, id));
  expect_nothing_left_behind(start);
}

// What killed jobs leave among the work files goes at the next start; the files of the same folders
// that are not work files stay.
TEST_F(KilledWork, WorkFilesOfKilledJobsGoAtTheNextStart) {
  test::write_data_dir(data(), library::default_state());
  struct Case {
    const char* path;
    bool stays;
  };
  const std::vector<Case> cases = {
      {"downloads/1700000000000-d_lq2x1_a1b2c3.zip", false},  // a catalog install
      {"downloads/link-1700000000000-0", false},              // an import by link
      {"downloads/bg-1700000000000_dir.vpk", false},          // a background being made
      {".bg-tmp/m_x/u0_dir.vpk", false},                      // the background maker's scratch library
      {"english-fix/.stage/0", false},                        // the English-text fix being built
      {"english-fix/texts_dir.vpk.tmp-4242", false},          // its package being written
      {"custom-texts/texts_dir.vpk.tmp-17", false},           // the text replacements' package
      {".restore-17/m_a/u0_dir.vpk", false},
      {".adopt-9/2/pak02_dir.vpk", false},
      {"state.json.zelv-1-5.tmp", false},
      {"english-fix/texts_dir.vpk", true},
      {"english-fix/addons/resource/x_russian.txt", true},
      {"custom-texts/texts_dir.vpk", true},
      {"custom-texts/notes.tmp-x", true},
      {".restore-x1/kept.txt", true},
  };
  for (const Case& c : cases) test::write_file(data() / c.path, "x");
  Start start(data());
  for (const Case& c : cases) EXPECT_EQ(fs::exists(data() / c.path), c.stays) << c.path;
}

// A folder that no mark names is not the program's to judge: it stays, whatever its name.
TEST_F(KilledWork, OnlyMarkedFoldersNoRecordNamesAreRemoved) {
  library::State state = library::default_state();
  state.mods.insert_or_assign("m_kept", test::store_mod("m_kept", "Kept"));
  state.order = {"m_kept"};
  test::write_data_dir(data(), state);
  test::write_file(data() / "library/m_user/notes.txt", "mine");
  test::write_file(data() / "library/m_gone/u0_dir.vpk", "half");
  for (const std::string id : {"m_kept", "m_gone", "m_never"}) test::write_file(data() / "library/.incoming" / id, "");
  Start start(data());
  EXPECT_TRUE(fs::exists(data() / "library/m_kept/u0_dir.vpk"));
  EXPECT_TRUE(fs::exists(data() / "library/m_user/notes.txt"));
  EXPECT_FALSE(fs::exists(data() / "library/m_gone"));
  EXPECT_FALSE(fs::exists(data() / "library/.incoming"));
}

// A state file that was rejected names mods nobody can read now: a marked folder then stays.
TEST_F(KilledWork, MarkedFoldersStayWhenTheStateFileWasRejected) {
  test::write_data_dir(data(), library::default_state());
  test::write_file(data() / "state.json", "{ damaged");
  test::write_file(data() / "library/m_maybe/u0_dir.vpk", "vpk");
  test::write_file(data() / "library/.incoming/m_maybe", "");
  Start start(data());
  EXPECT_TRUE(fs::exists(data() / "library/m_maybe/u0_dir.vpk"));
  EXPECT_FALSE(fs::exists(data() / "library/.incoming"));
}

}  // namespace

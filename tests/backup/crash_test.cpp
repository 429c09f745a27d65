// A restore and a catalog install killed at chosen points. The test program runs itself again as the
// child that does the work; the child kills itself with SIGKILL when it reaches the point (a file
// operation the point names), so the kill lands exactly there. The next start must leave no mod
// folder that nothing names and no work folder, and the same restore or install must then succeed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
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

// The work the crash tests kill: a child of theirs, never a test of its own.
TEST(KilledChild, DoesTheWorkItIsKilledIn) {
  const std::string point = env(kPointEnv);
  if (point.empty()) GTEST_SKIP() << "runs only as the child of the crash tests";
  Start start(env(kDataEnv));
  test::Mirror mirror;
  test::ScopedEnv base{"ZELV_CATALOG_BASE", mirror.base()};
  if (point.starts_with("install")) publish(mirror, *start.ctl);
  fsutil::test_hooks::set_fault_hook([point](Op op, const fs::path& p) {
    if (at_point(point, op, p)) std::raise(SIGKILL);
    return std::error_code{};
  });
  if (point.starts_with("restore"))
    start.call("backupImport", Value::array({env(kBackupEnv)}));
  else
    start.call("catalogInstall", Value::array({kCatalogKey}));
  ADD_FAILURE() << "the kill point was never reached: " << point;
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

  // After a start: every folder of the library is a mod's, and no work folder is left.
  void expect_nothing_left_behind(Start& start) {
    std::set<std::string> folders;
    for (const auto& e : fs::directory_iterator(data() / "library")) folders.insert(e.path().filename().string());
    std::set<std::string> named;
    for (const auto& [id, mod] : start.state().mods) named.insert(id);
    EXPECT_EQ(folders, named);
    for (const auto& e : fs::directory_iterator(data()))
      EXPECT_FALSE(e.path().filename().string().starts_with(".restore-")) << e.path();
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

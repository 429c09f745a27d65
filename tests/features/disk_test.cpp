#include "features/disk.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "controller/data_fixture.hpp"
#include "core/cleanup/webview.hpp"
#include "core/library/load.hpp"
#include "platform/known_folders.hpp"
#include "support/game_fixture.hpp"
#include "support/library_fixtures.hpp"
#include "support/library_store.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

using namespace zelv;

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using test::kA, test::kB, test::kC, test::kD;

json::Value call_args(json::Value a, json::Value b = nullptr) {
  return json::Value::array({std::move(a), std::move(b)});
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

library::ModRec sized(const std::string& id, std::string name, std::string category, std::uint64_t size,
                      std::string source = "user") {
  auto m = test::store_mod(id, std::move(name), std::move(category), std::move(source));
  m.size = size;
  return m;
}

// A enabled in "main"; B and C terrains (given) enabled nowhere; D a guessed terrain enabled only in
// the built-in "clean" profile (which the page never allows).
library::State library_state(bool randomizer) {
  auto s = test::state_with({sized(kA, "Alpha", "huds", 100), sized(kB, "Beta", "terrains", 20),
                             sized(kC, "Gamma", "terrains", 3), sized(kD, "Delta", "terrains", 4000, "guess")});
  for (auto& p : s.profiles) p.enabled = p.id == "main" ? Strings{kA} : Strings{kD};
  s.random = library::RandomState{randomizer, {"terrains"}, std::nullopt};
  s.settings.mount = "gameinfo";
  s.settings.modFolder = "dota_123";
  return s;
}

Strings ids(const json::Value& list) {
  Strings out;
  for (const auto& i : list) out.push_back(i["id"]);
  return out;
}

TEST(UnusedMods, ProfilesAndTheRandomizersGroups) {
  for (bool randomizer : {false, true}) {
    SCOPED_TRACE(randomizer);
    library::Library lib;
    lib.state = library_state(randomizer);
    const json::Value unused = features::unused_mods(lib);
    EXPECT_EQ(ids(unused), randomizer ? Strings{kD} : (Strings{kB, kC, kD}));
    EXPECT_EQ(unused.back(), (json::Value{{"id", kD}, {"name", "Delta"}, {"size", 4000}, {"category", "Ландшафты"}}));
  }
}

struct DiskFixture {
  test::GameFixture f;
  test::ScopedEnv cache{"XDG_CACHE_HOME", (f.data().parent_path() / "cache").string()};

  explicit DiskFixture(const library::State& state) {
    f.start(state);
    const fs::path d = f.data();
    test::write_file(d / "trash" / "x" / "a.vpk", std::string(7, 't'));
    test::write_file(d / "downloads" / "d_1.zip", std::string(50, 'd'));
    test::write_file(d / ".bg-tmp" / "m" / "x.vpk", std::string(5, 'b'));
    test::write_file(d / "merged" / "merged_old_dir.vpk", std::string(30, 'o'));
    test::write_file(d / "merged" / "merged_new_dir.vpk", std::string(9, 'n'));
    test::write_file(d / "english-fix" / "pak.vpk", std::string(11, 'e'));
    const fs::path g = f.game();
    test::write_file(g / "dota_russian" / "pak02_dir.vpk", std::string(13, 'r'));
    test::write_file(g / "dota_russian" / "PAK02_001.vpk", std::string(2, 'r'));
    test::write_file(g / "dota_russian" / "pak01_dir.vpk", std::string(100, 'g'));
    test::write_file(g / "dota_russian" / "notes.txt", "keep");
    test::write_file(g / "DOTA_123" / "pak02_dir.vpk", "mounted");
    test::write_file(g / "dota_english_addons" / "pak02_dir.vpk", "addons");
    test::write_file(g / "Dota_Addons" / "pak02_dir.vpk", "the game's add-ons");
    test::write_file(g / "dota_empty" / "readme.txt", "no paks");
    library::Deployed deployed;
    deployed.files.insert_or_assign("dota_123/pak02_dir.vpk",
                                    library::DeployedFile{(d / "merged" / "merged_new_dir.vpk").string(), 9, 0, "m"});
    auto st = f.ctl->lock_state();
    st->library.state.deployed = deployed;
  }
};

TEST(DiskUsage, SizesPerKindAndLeftoverGameFolders) {
  DiskFixture x(library_state(true));
  const json::Value usage = features::disk_usage(*x.f.ctl, 11, 22);
  EXPECT_EQ(usage["library"], (json::Value{{"size", 4123}, {"count", 4}}));
  EXPECT_EQ(usage["unused"]["size"], 4000);
  EXPECT_EQ(ids(usage["unused"]["list"]), Strings{kD});
  EXPECT_EQ(usage["trash"], (json::Value{{"size", 7}, {"count", 0}}));
  EXPECT_EQ(usage["downloads"]["size"], 55);
  EXPECT_EQ(usage["merged"]["size"], 30);
  EXPECT_EQ(usage["cache"]["size"], 11);
  EXPECT_EQ(usage["updates"]["size"], 22);
  EXPECT_EQ(usage["english"]["size"], 11);
  ASSERT_EQ(usage["game"].size(), 1u);
  const json::Value& left = usage["game"][0];
  EXPECT_EQ(left["folder"], "dota_russian");
  Strings files = left["files"];
  std::ranges::sort(files);
  EXPECT_EQ(files, (Strings{"PAK02_001.vpk", "pak02_dir.vpk"}));
  EXPECT_EQ(left["size"], 15);
  Strings keys;
  for (const auto& [k, v] : usage.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (Strings{"library", "unused", "trash", "downloads", "merged", "cache", "updates", "game", "english"}));
}

TEST(DiskUsage, ThroughTheMethodMeasuresTheWebViewAndUpdateFolders) {
  DiskFixture x(library_state(false));
  test::write_file(platform::webview_cache_dir() / "WebKitCache" / "blob", std::string(40, 'c'));
  test::write_file(platform::cache_dir() / "zelvora-updater" / "pending" / "setup.run", std::string(8, 'u'));
  const json::Value usage = x.f.call("diskUsage");
  EXPECT_EQ(usage["cache"]["size"], 40);
  EXPECT_EQ(usage["updates"]["size"], 8);
  EXPECT_EQ(usage["unused"]["size"], 4023);
}

TEST(DiskClean, EachKind) {
  DiskFixture x(library_state(false));
  test::GameFixture& f = x.f;
  const fs::path d = f.data();
  (void)f.call("diskUsage");

  // Unknown kinds change nothing and ask for no view.
  f.ctl->deadlines.set({});
  EXPECT_EQ(f.call("diskClean", call_args("Trash")), json::Value({{"ok", false}}));
  EXPECT_FALSE(f.ctl->deadlines.get().view);
  EXPECT_TRUE(present(d / "trash" / "x"));

  EXPECT_EQ(f.call("diskClean", call_args("trash")), json::Value({{"ok", true}}));
  EXPECT_FALSE(present(d / "trash"));
  EXPECT_TRUE(f.ctl->deadlines.get().view);

  EXPECT_EQ(f.call("diskClean", call_args("merged")), json::Value({{"ok", true}}));
  EXPECT_FALSE(present(d / "merged" / "merged_old_dir.vpk"));
  EXPECT_TRUE(present(d / "merged" / "merged_new_dir.vpk"));

  // Unused: only ids of unused mods count (A is enabled, B is named twice), and the mods go for good;
  // the history tells how many went, before anything went.
  const auto history_before = f.ctl->lock_state()->library.history.size();
  EXPECT_EQ(f.call("diskClean", call_args("unused", json::Value::array({kB, 5, kA, kD, kB}))),
            json::Value({{"ok", true}}));
  {
    auto st = f.ctl->lock_state();
    const auto& s = st->library.state;
    EXPECT_EQ(s.order, (Strings{kA, kC}));
    EXPECT_TRUE(s.trash.empty());
    const auto& history = st->library.history;
    ASSERT_EQ(history.size(), history_before + 1);
    EXPECT_EQ(history.front().label, "Удалено неиспользуемых модов: 2");
    EXPECT_EQ(history.front().kind, std::nullopt);
    EXPECT_EQ(history.front().snap.order, (Strings{kA, kB, kC, kD}));
  }
  EXPECT_EQ(test::saved_state(d).order, (Strings{kA, kC}));
  EXPECT_FALSE(present(d / "library" / kB));
  EXPECT_FALSE(present(d / "trash" / kB));
  EXPECT_FALSE(present(d / "library" / kD));
  EXPECT_TRUE(present(d / "library" / kA));
  EXPECT_TRUE(f.ctl->deadlines.get().sync);
  EXPECT_EQ(f.call("diskClean", call_args("unused", nullptr)), json::Value({{"ok", true}}));
  EXPECT_EQ(test::saved_state(d).order, (Strings{kA, kC}));
  {
    auto st = f.ctl->lock_state();
    ASSERT_EQ(st->library.history.size(), history_before + 2);
    EXPECT_EQ(st->library.history.front().label, "Удалено неиспользуемых модов: 0");
  }
}

TEST(DiskClean, DownloadsSparesFilesInUseAndOddStagingNames) {
  DiskFixture x(library_state(false));
  const fs::path d = x.f.data();
  for (const char* name : {".adopt-123", ".restore-9", ".adopt-12a", ".Adopt-1", ".restore-", ".adopt-1.zip"})
    test::write_file(d / name / "f", "x");
  test::write_file(d / ".adopt-77", "a file");
  test::write_file(d / "downloads" / "d_running.zip", "downloading");
  {
    auto busy = x.f.ctl->in_use.mark(d / "downloads" / "d_running.zip");
    EXPECT_EQ(x.f.call("diskClean", call_args("downloads")), json::Value({{"ok", true}}));
    EXPECT_TRUE(present(d / "downloads" / "d_running.zip"));
    EXPECT_FALSE(present(d / "downloads" / "d_1.zip"));
  }
  EXPECT_FALSE(present(d / ".bg-tmp"));
  for (const char* gone : {".adopt-123", ".restore-9", ".adopt-77"}) EXPECT_FALSE(present(d / gone)) << gone;
  for (const char* kept : {".adopt-12a", ".Adopt-1", ".restore-", ".adopt-1.zip"})
    EXPECT_TRUE(present(d / kept)) << kept;
  // Once the job is done the folder goes whole.
  EXPECT_EQ(x.f.call("diskClean", call_args("downloads")), json::Value({{"ok", true}}));
  EXPECT_FALSE(present(d / "downloads"));
}

TEST(DiskClean, GameFolderOnlyListedLeftoversWhileTheGameIsClosed) {
  DiskFixture x(library_state(false));
  test::GameFixture& f = x.f;
  const fs::path g = f.game();
  // Nothing listed yet: refused.
  EXPECT_EQ(f.call("diskClean", call_args("game", "dota_russian")), json::Value({{"ok", false}}));
  EXPECT_TRUE(present(g / "dota_russian" / "pak02_dir.vpk"));
  (void)f.call("diskUsage");

  struct Case {
    const char* name;
    json::Value arg;
    bool running;
    bool ok;
  };
  const Case refused[] = {
      {"the mount folder, other case", "DOTA_123", false, false},
      {"the mount folder", "dota_123", false, false},
      {"not listed", "dota_english_addons", false, false},
      {"the game's add-on folder", "Dota_Addons", false, false},
      {"not a string", 5, false, false},
      {"traversal", "../dota_russian", false, false},
      {"game running", "dota_russian", true, false},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    f.set_running(c.running);
    EXPECT_EQ(f.call("diskClean", call_args("game", c.arg)), json::Value({{"ok", c.ok}}));
    EXPECT_TRUE(present(g / "DOTA_123" / "pak02_dir.vpk"));
    EXPECT_TRUE(present(g / "dota_english_addons" / "pak02_dir.vpk"));
    EXPECT_TRUE(present(g / "Dota_Addons" / "pak02_dir.vpk"));
    EXPECT_TRUE(present(g / "dota_russian" / "pak02_dir.vpk"));
  }
  const auto toasts = f.toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0], (json::Value{{"text", "Сначала закрой Dota"}, {"kind", "error"}}));

  f.set_running(false);
  EXPECT_EQ(f.call("diskClean", call_args("game", "dota_russian")), json::Value({{"ok", true}}));
  EXPECT_FALSE(present(g / "dota_russian" / "pak02_dir.vpk"));
  EXPECT_FALSE(present(g / "dota_russian" / "PAK02_001.vpk"));
  EXPECT_TRUE(present(g / "dota_russian" / "pak01_dir.vpk"));
  EXPECT_TRUE(present(g / "dota_russian" / "notes.txt"));
}

TEST(DiskClean, CacheMarkerAndUpdates) {
  DiskFixture x(library_state(false));
  test::GameFixture& f = x.f;
  const fs::path d = f.data();
  const fs::path web = platform::webview_cache_dir();
  test::write_file(web / "WebKitCache" / "entry", "cached");
  int cleared = 0;
  f.ctl->clear_web_view_data.set([&] { ++cleared; });

  EXPECT_EQ(f.call("diskClean", call_args("cache")), json::Value({{"ok", true}}));
  EXPECT_EQ(test::read_file(d / ".clear-cache"), "1");
  EXPECT_EQ(cleared, 1);
  // The web view holds its folder while the program runs: it goes at the next start.
  EXPECT_TRUE(present(web / "WebKitCache" / "entry"));
  EXPECT_TRUE(cleanup::clear_cache_at_start(d, web));
  EXPECT_FALSE(present(d / ".clear-cache"));
  EXPECT_FALSE(present(web));
  EXPECT_TRUE(present(d / "library" / kA));
  EXPECT_FALSE(cleanup::clear_cache_at_start(d, web));
  // A folder under the marker's name stays, and asks for the clearing at every start.
  test::write_file(d / ".clear-cache" / "x", "");
  test::write_file(web / "entry", "cached");
  EXPECT_TRUE(cleanup::clear_cache_at_start(d, web));
  EXPECT_FALSE(present(web));
  EXPECT_TRUE(present(d / ".clear-cache" / "x"));

  const fs::path pending = platform::cache_dir() / "zelvora-updater" / "pending";
  test::write_file(pending / "setup.run", "installer");
  for (const char* status : {"downloading", "ready"}) {
    f.ctl->update_status.set(json::Value{{"status", status}});
    EXPECT_EQ(f.call("diskClean", call_args("updates")), json::Value({{"ok", false}}));
    EXPECT_TRUE(present(pending / "setup.run"));
  }
  f.ctl->update_status.set(json::Value{{"status", "available"}});
  EXPECT_EQ(f.call("diskClean", call_args("updates")), json::Value({{"ok", true}}));
  EXPECT_FALSE(present(pending));
}

}  // namespace

namespace {

TEST(InUseFiles, AMarkCoversItsFolderAndWhatLiesBelowItUntilReleased) {
  controller::InUseFiles files;
  auto a = files.mark("/data/downloads/d_1.zip");
  auto b = files.mark("/data/.bg-tmp");
  struct Case {
    const char* path;
    bool touched;
  };
  const Case cases[] = {
      {"/data/downloads/d_1.zip", true},
      {"/data/downloads", true},
      {"/data/downloads/", true},
      {"/data", true},
      {"/data/downloads/d_1", false},
      {"/data/downloads/d_1.zip.part", false},
      {"/data/.bg-tmp/m/x.vpk", true},
      {"/data/.bg-tmp2", false},
      {"/data/./downloads/../.bg-tmp", true},
      {"/other", false},
  };
  for (const auto& c : cases) EXPECT_EQ(files.touches(c.path), c.touched) << c.path;
  { auto again = files.mark("/data/.bg-tmp"); }
  EXPECT_TRUE(files.touches("/data/.bg-tmp"));
  b.release();
  EXPECT_FALSE(files.touches("/data/.bg-tmp"));
  controller::InUseFiles::Mark moved = std::move(a);
  EXPECT_TRUE(files.touches("/data/downloads"));
  moved = {};
  EXPECT_FALSE(files.touches("/data/downloads"));
}

}  // namespace

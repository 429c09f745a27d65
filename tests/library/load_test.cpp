#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/library/history.hpp"
#include "core/library/load.hpp"
#include "core/library/state_file.hpp"
#include "platform/process.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelv;
using namespace zelv::library;
using test::store_mod;

namespace {

std::vector<fs::path> broken_copies(const fs::path& data) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(data))
    if (e.path().filename().string().starts_with("state.json.broken-")) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> ids(const std::vector<Profile>& profiles) {
  std::vector<std::string> out;
  for (const auto& p : profiles) out.push_back(p.id);
  return out;
}

TEST(LibraryLoad, FromNothingCreatesTheLibraryFolderAndWritesNothing) {
  test::TempDir tmp;
  const fs::path data = tmp / "a" / "Zelvora";
  Library lib = load(data);
  EXPECT_TRUE(fs::is_directory(data / "library"));
  EXPECT_FALSE(fs::exists(data / "state.json"));
  EXPECT_FALSE(fs::exists(data / "trash"));
  EXPECT_TRUE(lib.fresh);
  EXPECT_EQ(lib.state, default_state());
  EXPECT_TRUE(lib.history.empty());
  EXPECT_TRUE(lib.paths_cache.empty());
  EXPECT_EQ(lib.library_dir, data / "library");
  EXPECT_EQ(lib.state_path, data / "state.json");
  EXPECT_EQ(lib.history_path, data / "history.json");
  EXPECT_EQ(lib.trash_dir, data / "trash");

  save_state(lib);
  EXPECT_EQ(test::read_file(data / "state.json"), state_to_text(default_state()));
}

TEST(LibraryLoad, RejectedStateIsKeptBesideItAndTheDefaultsTaken) {
  const std::vector<std::string> texts = {"", "  \n\t", "[]", "null", "{\"v\": 1}x", "{\"v\": \"one\"}", "{nope"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    test::TempDir tmp;
    test::write_file(tmp / "state.json", text);
    testing::internal::CaptureStderr();
    Library lib = load(tmp.path());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(lib.fresh);
    EXPECT_EQ(lib.state, default_state());
    auto copies = broken_copies(tmp.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(test::read_file(copies[0]), text);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("state.json.broken-"), std::string::npos) << err;
  }
}

TEST(LibraryLoad, AnEarlierBrokenCopyIsNeverReplaced) {
  test::TempDir tmp;
  test::write_file(tmp / "state.json", "first");
  testing::internal::CaptureStderr();
  (void)load(tmp.path());
  test::write_file(tmp / "state.json", "second");
  (void)load(tmp.path());  // usually within the same millisecond
  testing::internal::GetCapturedStderr();
  auto copies = broken_copies(tmp.path());
  ASSERT_EQ(copies.size(), 2u);
  std::vector<std::string> contents{test::read_file(copies[0]), test::read_file(copies[1])};
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

TEST(LibraryLoad, ByteOrderMarkIsSkipped) {
  test::TempDir tmp;
  State s = default_state();
  s.migrated = true;
  test::write_file(tmp / "state.json", "\xEF\xBB\xBF" + state_to_text(s));
  Library lib = load(tmp.path());
  EXPECT_TRUE(lib.state.migrated);
  EXPECT_FALSE(lib.fresh);
  EXPECT_TRUE(broken_copies(tmp.path()).empty());
}

TEST(LibraryLoad, RepairsOrderProfilesAndEnabledLists) {
  test::TempDir tmp;
  State s = default_state();
  for (const char* id : {"a", "b", "c", "d"}) s.mods.insert_or_assign(id, store_mod(id, id));
  s.order = {"b", "a", "b", "z", "d"};
  s.profiles.clear();
  Profile p;
  p.id = "p";
  p.name = "Mine";
  p.enabled = {"a", "a", "g", "d"};
  s.profiles.push_back(p);
  s.activeProfile = "gone";
  test::write_data_dir(tmp.path(), s);
  fs::remove_all(tmp / "library" / "d");  // its folder is gone

  Library lib = load(tmp.path());
  EXPECT_FALSE(lib.state.mods.contains("d"));
  EXPECT_EQ(lib.state.order, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(ids(lib.state.profiles), (std::vector<std::string>{"p", "clean"}));
  EXPECT_EQ(lib.state.profiles[0].enabled, (std::vector<std::string>{"a", "a"}));
  EXPECT_TRUE(lib.state.profiles[1].builtin);
  EXPECT_EQ(lib.state.profiles[1].name, "Чистая Dota");
  EXPECT_EQ(lib.state.activeProfile, "p");
}

TEST(LibraryLoad, ProfileRepairCases) {
  struct Case {
    std::vector<Profile> stored;
    std::string active;
    std::vector<std::string> ids;
    std::string active_after;
  };
  Profile stored_clean;
  stored_clean.id = "clean";
  stored_clean.name = "Мой";
  stored_clean.enabled = {};
  const std::vector<Case> cases = {
      {{}, "elsewhere", {"main", "clean"}, "main"},
      {{stored_clean}, "clean", {"clean"}, "clean"},
  };
  for (const auto& c : cases) {
    test::TempDir tmp;
    State s = default_state();
    s.profiles = c.stored;
    s.activeProfile = c.active;
    test::write_data_dir(tmp.path(), s);
    Library lib = load(tmp.path());
    EXPECT_EQ(ids(lib.state.profiles), c.ids);
    EXPECT_EQ(lib.state.activeProfile, c.active_after);
    if (c.stored.empty()) {
      EXPECT_EQ(lib.state.profiles, builtin_profiles());
    } else
      EXPECT_FALSE(lib.state.profiles[0].builtin);  // a stored "clean" stays as stored
  }
}

TEST(LibraryLoad, ModFolderThatCannotBeExaminedKeepsTheMod) {
  test::TempDir tmp;
  State s = default_state();
  s.mods.insert_or_assign("a", store_mod("a", "A"));
  s.order = {"a"};
  test::write_data_dir(tmp.path(), s);
  fs::remove_all(tmp / "library" / "a");
  fs::create_symlink("a", tmp / "library" / "a");  // a link to itself: examining it fails, not "missing"
  Library lib = load(tmp.path());
  EXPECT_TRUE(lib.state.mods.contains("a"));
  EXPECT_EQ(lib.state.order, (std::vector<std::string>{"a"}));
}

TEST(LibraryLoad, ModsWithUnsafeNamesAreDroppedAndTheirFoldersLeftAlone) {
  test::TempDir tmp;
  State s = default_state();
  s.mods.insert_or_assign("a", store_mod("a", "A"));
  ModRec bad = store_mod("b", "B");
  bad.units[0].dir = "../../x_dir.vpk";
  s.mods.insert_or_assign("b", bad);
  s.order = {"a", "b"};
  s.profiles[0].enabled = {"a", "b"};
  s.trash.insert_or_assign("t", TrashEntry{bad, 0});  // old enough to purge, but refused first
  test::write_data_dir(tmp.path(), s);

  testing::internal::CaptureStderr();
  Library lib = load(tmp.path());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(lib.state.mods.contains("b"));
  EXPECT_EQ(lib.state.order, (std::vector<std::string>{"a"}));
  EXPECT_EQ(lib.state.profiles[0].enabled, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(lib.state.trash.empty());
  EXPECT_TRUE(fs::exists(tmp / "library" / "b" / "u0_dir.vpk"));
  EXPECT_TRUE(fs::exists(tmp / "trash" / "t" / "u0_dir.vpk"));
  EXPECT_NE(err.find("\"b\""), std::string::npos) << err;
  EXPECT_NE(err.find("\"t\""), std::string::npos) << err;
}

TEST(LibraryLoad, TrashWithoutFolderDroppedSilentlyAndOldTrashPurged) {
  test::TempDir tmp;
  State s = default_state();
  const std::int64_t now = fsutil::now_ms();
  s.trash.insert_or_assign("gone", TrashEntry{store_mod("gone", "G"), now});
  s.trash.insert_or_assign("keep", TrashEntry{store_mod("keep", "K"), now - kTrashKeepMs + 60'000});
  test::write_data_dir(tmp.path(), s);
  fs::remove_all(tmp / "trash" / "gone");
  const std::string before = test::read_file(tmp / "state.json");

  Library lib = load(tmp.path());
  EXPECT_FALSE(lib.state.trash.contains("gone"));
  EXPECT_TRUE(lib.state.trash.contains("keep"));
  EXPECT_EQ(test::read_file(tmp / "state.json"), before);  // dropping alone saves nothing

  s.trash.erase("gone");
  s.trash.insert_or_assign("old", TrashEntry{store_mod("old", "O"), now - kTrashKeepMs});
  test::write_data_dir(tmp.path(), s);
  lib = load(tmp.path());
  EXPECT_FALSE(lib.state.trash.contains("old"));
  EXPECT_FALSE(fs::exists(tmp / "trash" / "old"));
  EXPECT_TRUE(lib.state.trash.contains("keep"));
  EXPECT_FALSE(test::saved_state(tmp.path()).trash.contains("old"));
}

TEST(LibraryLoad, HistoryFileIsTakenWholeOrNotAtAll) {
  const std::string snap = R"({"order": ["a"], "profiles": [], "activeProfile": "main"})";
  struct Case {
    std::string text;
    std::size_t entries;
  };
  const std::vector<Case> cases = {
      {R"({"id": "h_1"})", 0},
      {R"([{"id": "h_1", "at": "12"}])", 0},
      {"[1]", 0},
      {"[] x", 0},
      {"[]", 0},
      {"\xEF\xBB\xBF[{\"id\": \"h_1\", \"at\": 5, \"label\": \"L\", \"snap\": " + snap + ", \"extra\": {}}]", 1},
      {R"([["h_1", 5, "L", null], ["h_2", 6, "M", "reorder", []]])", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::TempDir tmp;
    test::write_file(tmp / "history.json", c.text);
    Library lib = load(tmp.path());
    EXPECT_EQ(lib.history.size(), c.entries);
  }

  // An entry without kind, a null kind, and an undeclared key that is not written back.
  auto read = read_history("[{\"id\": \"h_1\", \"at\": 5, \"label\": \"L\", \"snap\": " + snap +
                           ", \"extra\": 1}, {\"kind\": null}, {\"kind\": \"reorder\"}]");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u);
  EXPECT_FALSE((*read)[0].kind);
  EXPECT_EQ((*read)[0].snap.order, (std::vector<std::string>{"a"}));
  EXPECT_FALSE((*read)[1].kind);
  EXPECT_EQ((*read)[2].kind, "reorder");
  std::string text = history_to_text(*read);
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_EQ(read_history(text), read);
}

TEST(LibraryLoad, LongHistoryIsKeptWhole) {
  test::TempDir tmp;
  std::vector<HistoryEntry> list(55);
  for (std::size_t i = 0; i < list.size(); ++i) list[i].id = "h_" + std::to_string(i);
  test::write_file(tmp / "history.json", history_to_text(list));
  Library lib = load(tmp.path());
  EXPECT_EQ(lib.history, list);
}

}  // namespace

namespace {

// Writes interrupted by a crash or a kill leave "<name>.zelv-<pid>-<ms>.tmp" beside their targets;
// the load, alone in the data folder, removes all of them, however recent, and nothing else.
TEST(LibraryLoad, LeftoverTemporaryFilesOfEarlierRunsAreRemoved) {
  test::TempDir tmp;
  const fs::path data = tmp / "Zelvora";
  State state = default_state();
  state.mods.insert_or_assign("m1", store_mod("m1", "One"));
  state.order.push_back("m1");
  test::write_data_dir(data, state);
  const std::string now = std::to_string(fsutil::now_ms());  // killed a moment before this start
  struct Case {
    fs::path path;
    bool removed;
  };
  const Case cases[] = {
      {data / "state.json.zelv-4242-1700000000000.tmp", true},
      {data / "history.json.zelv-1-1.tmp", true},
      {data / "library" / "m1" / "paths.json.zelv-77-1700000000000.tmp", true},
      {data / "backups" / "state.json.zelv-9-1700000000000.tmp", true},
      {data / ("state.json.zelv-4242-" + now + ".tmp"), true},
      {data / ("history.json.zelv-" + std::to_string(platform::process_id()) + "-" + now + ".tmp"), true},
      {data / "state.json.zelv-x-1.tmp", false},  // not the program's form
      {data / "state.json.zelv-12-.tmp", false},
      {data / ".zelv-12-1.tmp", false},
      {data / "notes.tmp", false},
      {data / "library" / "m1" / "a" / "b.zelv-1-1.tmp", false},  // a mod's own files are its content
  };
  for (const auto& c : cases) test::write_file(c.path, "x");
  fs::create_directories(data / "folder.zelv-1-1.tmp");

  Library lib = load(data);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
  EXPECT_TRUE(fs::is_directory(data / "folder.zelv-1-1.tmp"));
  EXPECT_EQ(lib.state.mods.size(), 1u);
}

}  // namespace

/*
 * Checks the undo history of a library. push_history puts a snapshot of the order, the profiles
 * and the active profile at the front of lib.history and rewrites history.json; reorder pushes
 * that come close together fold into one entry, and the list is capped at kHistoryMax with labels
 * cut by characters. undo picks an entry by id, or the newest one, and applies its snapshot
 * through apply_snapshot; it brings mods back from the trash folder, retrying busy folders, and
 * then pushes an entry of its own. Each test starts from the fixture's make and tmp folder and
 * compares the in-memory list with the file read back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/library/history.hpp"
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "core/library/trash.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelv;
using namespace zelv::library;
using test::store_mod;

namespace {

using Ids = std::vector<std::string>;

// Fixture over LibraryStoreTest, whose tmp folder receives history.json and whose make builds a
// library from store mods; it adds a way to read the written history back.
class History : public test::LibraryStoreTest {
 protected:
  // Parses history.json as it now stands on disk. A file that does not read gives an empty list,
  // so a comparison with lib.history fails instead of the test stopping.
  std::vector<HistoryEntry> saved_history() {
    auto h = read_history(test::read_file(tmp / "history.json"));
    return h ? *h : std::vector<HistoryEntry>{};
  }
};

// Linear search by id. The pointer points into lib.state.profiles and is null for an unknown id,
// so it holds only until that vector changes.
const Profile* find_profile(const Library& lib, std::string_view id) {
  for (const auto& p : lib.state.profiles)
    if (p.id == id) return &p;
  return nullptr;
}

// history.json is the pretty array of the entries however they came to be: written at an earlier
// save, folded forward, changed in place (same sizes), dropped, and none left.
TEST_F(History, FileIsThePrettyArrayOfTheEntries) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B")});
  // Rebuilt at each call from lib.history as it then stands, so each comparison checks the file
  // against the entries after the latest change.
  auto pretty = [&] {
    json::Value arr = json::Value::array();
    for (const auto& e : lib.history) arr.push_back(history_entry_to_value(e));
    return json::dump_pretty(arr);
  };
  auto file = [&] { return test::read_file(tmp / "history.json"); };
  push_history(lib, "Один");
  EXPECT_EQ(file(), pretty());
  lib.state.order = {"b", "a"};
  lib.state.profiles[0].enabled = {"a"};
  // These two reorder pushes fall within the fold window, so they end as one entry in front of
  // "Один"; the file must match that folded list.
  push_history(lib, "Два", "reorder");
  push_history(lib, "Два ещё", "reorder");
  EXPECT_EQ(file(), pretty());
  // history_to_text gives the same pretty text, so both routes yield the same file.
  EXPECT_EQ(file(), history_to_text(lib.history));
  // back() is the "Один" entry. "Ноль" takes as many bytes as "Один" and the order keeps two ids,
  // so the file keeps its length and only its content shows that save_history wrote it.
  lib.history.back().snap.order = {"b", "x"};
  lib.history.back().label = "Ноль";
  save_history(lib);
  EXPECT_EQ(file(), pretty());
  // The oldest entry is dropped, then all of them; an empty list is still written, as "[]".
  lib.history.erase(lib.history.begin());
  save_history(lib);
  EXPECT_EQ(file(), pretty());
  lib.history.clear();
  save_history(lib);
  EXPECT_EQ(file(), "[]");
}

TEST_F(History, PushTakesTheSnapshotAndWritesTheFile) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B")});
  // A key the profile does not declare and a change to the enabled list, both made before the
  // push, to see which of them the snapshot carries.
  lib.state.profiles[0].other_keys["color"] = "red";
  lib.state.profiles[0].enabled = {"a"};
  push_history(lib, "Включён «B»");
  ASSERT_EQ(lib.history.size(), 1u);
  const HistoryEntry& e = lib.history[0];
  // No kind was passed, so the entry has none; at is the push time in ms, within a 5 s margin.
  EXPECT_TRUE(e.id.starts_with("h_"));
  EXPECT_FALSE(e.kind);
  EXPECT_LE(std::abs(e.at - fsutil::now_ms()), 5000);
  EXPECT_EQ(e.snap.order, (Ids{"a", "b"}));
  EXPECT_EQ(e.snap.activeProfile, "main");
  // Both profiles are taken, the built-in one after main with its flag set.
  ASSERT_EQ(e.snap.profiles.size(), 2u);
  EXPECT_EQ(e.snap.profiles[0].enabled, (Ids{"a"}));
  EXPECT_TRUE(e.snap.profiles[0].other_keys.empty());  // undeclared keys are not part of a snapshot
  EXPECT_TRUE(e.snap.profiles[1].builtin);
  EXPECT_EQ(saved_history(), lib.history);
}

TEST_F(History, ReordersInQuickSuccessionFoldIntoOneEntry) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B"), store_mod("c", "C")});
  push_history(lib, "Изменён порядок модов", "reorder");
  // The order changes after each push, so each snapshot shows whether a fold kept the first state
  // or took a later one.
  lib.state.order = {"b", "a", "c"};
  lib.history[0].at -= 3000;  // as if the next reorder came 3 s later
  push_history(lib, "Изменён порядок модов", "reorder");
  lib.state.order = {"c", "b", "a"};
  ASSERT_EQ(lib.history.size(), 1u);
  // A fold moves the stamp to now but keeps the snapshot of the first push of the run.
  EXPECT_LE(std::abs(lib.history[0].at - fsutil::now_ms()), 1000);
  EXPECT_EQ(lib.history[0].snap.order, (Ids{"a", "b", "c"}));  // before the first of the run
  EXPECT_EQ(saved_history()[0].at, lib.history[0].at);

  lib.history[0].at += 60'000;  // stamped in the future: still folds
  push_history(lib, "Изменён порядок модов", "reorder");
  EXPECT_EQ(lib.history.size(), 1u);

  // The last fold set the stamp to now. 4 s back is past the window, while 3 s above was inside
  // it, so this push starts a new entry that holds the order of that moment.
  lib.history[0].at -= 4000;
  push_history(lib, "Изменён порядок модов", "reorder");
  ASSERT_EQ(lib.history.size(), 2u);
  EXPECT_EQ(lib.history[0].snap.order, (Ids{"c", "b", "a"}));

  push_history(lib, "Включён «A»");                       // no kind
  push_history(lib, "Изменён порядок модов", "reorder");  // after an entry without kind
  // A kind-less entry does not fold, and neither does a reorder that follows one: 2 entries become
  // 4.
  EXPECT_EQ(lib.history.size(), 4u);

  lib.history[0].at = std::numeric_limits<std::int64_t>::min();  // a far-off stored time cannot overflow
  // The front entry is the reorder from just above. now minus the minimum would not fit in 64
  // bits, and the push must still start a new entry.
  push_history(lib, "Изменён порядок модов", "reorder");
  EXPECT_EQ(lib.history.size(), 5u);
}

TEST_F(History, KeepsFortyEntriesAndCutsLabelsByCharacters) {
  Library lib = make({});
  // 41 pushes against the cap: the newest stays at the front and the very first, "шаг 0", is the
  // one dropped.
  for (int i = 0; i < 41; ++i) push_history(lib, "шаг " + std::to_string(i));
  ASSERT_EQ(lib.history.size(), kHistoryMax);
  EXPECT_EQ(lib.history.front().label, "шаг 40");
  EXPECT_EQ(lib.history.back().label, "шаг 1");
  EXPECT_EQ(saved_history().size(), kHistoryMax);

  std::string label;
  // 200 two-byte characters make 400 bytes. The label is cut to 160 characters, which is 320
  // bytes, so no character is split.
  for (int i = 0; i < 200; ++i) label += "ж";
  push_history(lib, label);
  EXPECT_EQ(util::utf8_length(lib.history[0].label), 160u);
  EXPECT_EQ(lib.history[0].label.size(), 320u);
}

TEST_F(History, HistoryListAnswersIdAtLabel) {
  Library lib = make({});
  // An empty history gives an empty array. Entries come newest first, each with only id, at and
  // label; both sides are compared as compact dumps.
  EXPECT_EQ(history_list(lib), json::Value::array());
  push_history(lib, "один");
  push_history(lib, "два", "reorder");
  json::Value list = history_list(lib);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(json::dump_compact(list[0]),
            json::dump_compact(json::Value::parse("{\"id\":\"" + lib.history[0].id + "\",\"at\":" +
                                                  std::to_string(lib.history[0].at) + ",\"label\":\"два\"}")));
  EXPECT_EQ(list[1]["label"], "один");
}

TEST_F(History, UndoSwitchesBackAndCanItselfBeUndone) {
  Library lib = make({store_mod("a", "A")});
  EXPECT_FALSE(undo(lib, std::nullopt));  // empty history
  push_history(lib, "Включён «A»");
  ASSERT_TRUE(set_enabled(lib, "a", true));

  // With no id the newest entry is undone. Its snapshot is applied and saved, and an entry
  // labelled after the undone one is pushed in front, so the undo can be undone too.
  auto out = undo(lib, std::nullopt);
  ASSERT_TRUE(out);
  EXPECT_FALSE(is_enabled(lib, "a"));
  EXPECT_EQ(out->message, "Вернул как было до «Включён «A»»");
  EXPECT_TRUE(out->restored.empty());
  ASSERT_EQ(lib.history.size(), 2u);
  EXPECT_EQ(lib.history[0].label, "Отмена: Включён «A»");
  EXPECT_EQ(lib.history[1].label, "Включён «A»");
  EXPECT_TRUE(test::saved_state(tmp.path()).profiles[0].enabled.empty());

  // The newest entry is now the undo's own, whose snapshot had A enabled, so A comes back on and
  // the history grows to three.
  ASSERT_TRUE(undo(lib, ""));
  EXPECT_TRUE(is_enabled(lib, "a"));
  EXPECT_EQ(lib.history.size(), 3u);

  // By id, and an id that names nothing.
  const std::string first = lib.history.back().id;
  // The oldest entry is the first push, taken while A was off. An unknown id leaves both the state
  // and the history as they were.
  EXPECT_FALSE(undo(lib, "h_none"));
  EXPECT_EQ(lib.history.size(), 3u);
  ASSERT_TRUE(undo(lib, first));
  EXPECT_FALSE(is_enabled(lib, "a"));
}

TEST_F(History, UndoOfTheLastOfFortyEntries) {
  Library lib = make({store_mod("a", "A")});
  push_history(lib, "first");
  ASSERT_TRUE(set_enabled(lib, "a", true));
  // 39 more pushes fill the list to forty, so "first" sits at the back.
  for (int i = 0; i < 39; ++i) push_history(lib, "later");
  ASSERT_EQ(lib.history.back().label, "first");
  // Undoing it pushes one more entry, and the cap then drops the oldest, the very entry being
  // undone. The result still carries its label, and its snapshot is still applied.
  auto out = undo(lib, lib.history.back().id);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->undone.label, "first");
  EXPECT_FALSE(is_enabled(lib, "a"));
  EXPECT_EQ(lib.history.size(), kHistoryMax);
  EXPECT_EQ(lib.history.back().label, "later");
}

TEST_F(History, UndoBringsModsBackFromTheTrash) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "Bee"), store_mod("c", "C")});
  ASSERT_TRUE(set_enabled(lib, "b", true));
  push_history(lib, "Удалён «Bee»");
  ASSERT_TRUE(trash_mod(lib, "b"));
  push_history(lib, "Удалён «C»");
  ASSERT_TRUE(trash_mod(lib, "c"));
  // C's removal is moved a million ms back, so a purge with a 500 000 ms limit deletes it while
  // B's stays.
  lib.state.trash.find("c")->removedAt -= 1'000'000;
  purge_trash(lib, 500'000);  // C is gone for good
  ASSERT_TRUE(fs::exists(tmp / "trash" / "b"));

  // The oldest entry was taken with all three mods listed. B comes back from the trash; C, purged,
  // can only be dropped from the order.
  auto out = undo(lib, lib.history.back().id);
  ASSERT_TRUE(out);
  // restored lists mod names, not ids, and the message appends them after " · из корзины: ".
  EXPECT_EQ(out->restored, (Ids{"Bee"}));
  EXPECT_EQ(out->message, "Вернул как было до «Удалён «Bee»» · из корзины: Bee");
  EXPECT_EQ(lib.state.order, (Ids{"a", "b"}));
  EXPECT_EQ(active_profile(lib).enabled, (Ids{"b"}));
  EXPECT_TRUE(lib.state.trash.empty());
  EXPECT_TRUE(fs::exists(tmp / "library" / "b" / "u0_dir.vpk"));
  EXPECT_FALSE(fs::exists(tmp / "trash" / "b"));
  State saved = test::saved_state(tmp.path());
  EXPECT_EQ(saved.order, (Ids{"a", "b"}));
  EXPECT_EQ(saved.mods.find("b")->name, "Bee");
}

TEST_F(History, BringingBackFromTheTrashRetriesBusyFolders) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B")});
  push_history(lib, "Удалён «B»");
  ASSERT_TRUE(trash_mod(lib, "b"));

  int attempts = 0;
  std::vector<int> sleeps;
  // Sleeps are recorded instead of taken. The rename whose path is library/b fails with EBUSY
  // twice, and the third try goes through.
  fsutil::test_hooks::set_sleep_hook([&](int ms) { sleeps.push_back(ms); });
  fsutil::test_hooks::set_fault_hook([&](fsutil::test_hooks::Op op, const fs::path& p) -> std::error_code {
    if (op == fsutil::test_hooks::Op::Rename && p == tmp / "library" / "b" && ++attempts <= 2)
      return std::error_code(EBUSY, std::generic_category());
    return {};
  });
  auto out = undo(lib, std::nullopt);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->restored, (Ids{"B"}));
  // Two waits before the third try, the second twice as long as the first.
  EXPECT_EQ(sleeps, (std::vector<int>{60, 120}));
  EXPECT_TRUE(lib.state.mods.contains("b"));
}

TEST_F(History, AModThatCannotComeBackStaysInTheTrash) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B")});
  ASSERT_TRUE(set_enabled(lib, "b", true));
  push_history(lib, "Удалён «B»");
  ASSERT_TRUE(trash_mod(lib, "b"));
  // Every rename fails, so B cannot leave the trash.
  fsutil::test_hooks::set_fault_hook([&](fsutil::test_hooks::Op op, const fs::path&) -> std::error_code {
    return op == fsutil::test_hooks::Op::Rename ? std::error_code(EXDEV, std::generic_category()) : std::error_code{};
  });
  auto out = undo(lib, std::nullopt);
  ASSERT_TRUE(out);
  // The undo still succeeds: B keeps its trash entry, and the snapshot's mentions of it are
  // dropped from the order and the enabled list.
  EXPECT_TRUE(out->restored.empty());
  EXPECT_EQ(out->message, "Вернул как было до «Удалён «B»»");
  EXPECT_TRUE(lib.state.trash.contains("b"));
  EXPECT_EQ(lib.state.order, (Ids{"a"}));
  EXPECT_TRUE(active_profile(lib).enabled.empty());
}

TEST_F(History, ApplySnapshotKeepsNewModsAndProfiles) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B")});
  Profile p;
  p.id = "p_old";
  p.name = "Old";
  p.enabled = {"b"};
  lib.state.profiles.insert(lib.state.profiles.begin() + 1, p);
  lib.state.profiles[0].enabled = {"a", "b"};
  lib.state.activeProfile = "p_old";
  // The snapshot holds main with a and b, and p_old with b as the active profile.
  push_history(lib, "Удалён профиль «Old»");
  const Snapshot snap = lib.history[0].snap;

  // Since then: the profile deleted, another created, a mod imported, the order changed.
  lib.state.profiles.erase(lib.state.profiles.begin() + 1);
  lib.state.activeProfile = "main";
  Profile q;
  q.id = "p_new";
  q.name = "New";
  lib.state.profiles.insert(lib.state.profiles.begin() + 1, q);
  // n is imported after the snapshot, so the snapshot does not know it.
  add_mods(lib, {store_mod("n", "N")});
  activate_profile(lib, "p_new");
  ASSERT_TRUE(set_enabled(lib, "n", true));
  ASSERT_TRUE(set_enabled(lib, "a", true));
  lib.state.order = {"n", "b", "a"};
  lib.state.profiles[0].name = "Renamed";

  // No mod was in the trash, so nothing is reported as brought back.
  EXPECT_TRUE(apply_snapshot(lib, snap).empty());
  // The snapshot's order comes first; n, unknown to it, goes at the end.
  EXPECT_EQ(lib.state.order, (Ids{"a", "b", "n"}));
  Ids ids;
  for (const auto& pr : lib.state.profiles) ids.push_back(pr.id);
  EXPECT_EQ(ids, (Ids{"main", "p_new", "p_old", "clean"}));  // re-created just before "clean"
  EXPECT_EQ(find_profile(lib, "main")->name, "Основной");
  EXPECT_EQ(find_profile(lib, "main")->enabled, (Ids{"a", "b"}));   // "n" off in the snapshot's profiles
  EXPECT_EQ(find_profile(lib, "p_new")->enabled, (Ids{"a", "n"}));  // untouched but in the new order
  EXPECT_EQ(find_profile(lib, "p_old")->enabled, (Ids{"b"}));
  EXPECT_EQ(find_profile(lib, "p_old")->name, "Old");
  EXPECT_FALSE(find_profile(lib, "p_old")->builtin);
  EXPECT_EQ(lib.state.activeProfile, "p_old");
  EXPECT_EQ(test::saved_state(tmp.path()).profiles, lib.state.profiles);
}

TEST_F(History, ApplySnapshotRecreatesAtTheFrontWithoutClean) {
  Library lib = make({store_mod("a", "A")});
  lib.state.profiles = {builtin_profiles()[0]};
  Snapshot snap;
  snap.order = {"a"};
  Profile p;
  p.id = "p_x";
  p.name = "X";
  p.enabled = {"a"};
  p.builtin = true;  // the snapshot's flag is not used
  snap.profiles = {p};
  snap.activeProfile = "ghost";
  // With no "clean" profile to come before, the missing p_x is put at the front; the unknown
  // active id "ghost" falls back to "main".
  apply_snapshot(lib, snap);
  ASSERT_EQ(lib.state.profiles.size(), 2u);
  EXPECT_EQ(lib.state.profiles[0].id, "p_x");
  EXPECT_FALSE(lib.state.profiles[0].builtin);
  EXPECT_EQ(lib.state.activeProfile, "main");
}

TEST_F(History, AliasesLeadToTheModsNewId) {
  Library lib = make({store_mod("new", "N"), store_mod("z", "Z")});
  // A chain of two aliases: ids in a snapshot are followed along it to the mod's current id.
  lib.state.aliases = {{"old", "mid"}, {"mid", "new"}};
  Snapshot snap;
  snap.order = {"z", "old"};
  Profile main = builtin_profiles()[0];
  main.enabled = {"old", "zz"};
  snap.profiles = {main};
  snap.activeProfile = "main";
  apply_snapshot(lib, snap);
  EXPECT_EQ(lib.state.order, (Ids{"z", "new"}));
  // zz has neither a mod nor an alias, so it is dropped.
  EXPECT_EQ(active_profile(lib).enabled, (Ids{"new"}));

  State s;
  // Twelve links from m0 to m12; resolution stops at m10, after ten steps.
  for (int i = 0; i < 12; ++i) s.aliases["m" + std::to_string(i)] = "m" + std::to_string(i + 1);
  EXPECT_EQ(resolve_alias(s, "m0"), "m10");
  // A cycle gives back x, and an id without an alias gives itself.
  s.aliases = {{"x", "y"}, {"y", "x"}};
  EXPECT_EQ(resolve_alias(s, "x"), "x");
  EXPECT_EQ(resolve_alias(s, "q"), "q");
}

}  // namespace

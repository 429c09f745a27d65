/*
 * Tests how a mod is moved to the trash and how old trash is purged, with all files under tmp.
 * trash_mod must remove the id from the mods map, the order, every profile's enabled list and
 * paths_cache. It must then move library/<id> to trash/<id>, record a TrashEntry holding the mod
 * record and the removal time, and save state.json. A failed call must leave the state as it was
 * and write nothing; the tests check this by deleting state.json first. purge_trash drops entries
 * older than a given age, both on load and when called directly.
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
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "core/library/trash.hpp"
#include "i18n/i18n.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelv;
using namespace zelv::library;
using test::store_mod;

namespace {

using Ids = std::vector<std::string>;

// The base fixture supplies tmp, make() and the store helpers; this subclass adds nothing to it.
class Trash : public test::LibraryStoreTest {};

TEST_F(Trash, RemovedModMovesIntoTheTrash) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B"), store_mod("c", "C")});
  Profile p;
  p.id = "p_x";
  p.enabled = {"b", "c"};
  // A second profile at index 1 checks removal across two enabled lists: b must leave both, while
  // a and c stay.
  lib.state.profiles.insert(lib.state.profiles.begin() + 1, p);
  lib.state.profiles[0].enabled = {"a", "b"};
  // The mod_paths call below loads this paths.json into paths_cache, so the test can see the cache
  // entry dropped and the file carried into the trash.
  test::write_mod_paths(tmp.path(), "b", {"x"});
  (void)mod_paths(lib, "b");
  // Copied before the call, because b is gone from mods afterwards; the trash entry must hold this
  // exact record.
  const ModRec record = *lib.state.mods.find("b");

  ASSERT_TRUE(trash_mod(lib, lib.state.order[1]));  // the caller's id may live in the order
  EXPECT_FALSE(lib.state.mods.contains("b"));
  EXPECT_EQ(lib.state.order, (Ids{"a", "c"}));
  EXPECT_EQ(lib.state.profiles[0].enabled, (Ids{"a"}));
  EXPECT_EQ(lib.state.profiles[1].enabled, (Ids{"c"}));
  EXPECT_FALSE(lib.paths_cache.contains("b"));
  EXPECT_FALSE(fs::exists(tmp / "library" / "b"));
  EXPECT_EQ(test::read_file(tmp / "trash" / "b" / "paths.json"), "[\n \"x\"\n]");
  ASSERT_TRUE(lib.state.trash.contains("b"));
  EXPECT_EQ(lib.state.trash.find("b")->mod, record);
  // removedAt is the current time in milliseconds, allowed five seconds of slack.
  EXPECT_LE(std::abs(lib.state.trash.find("b")->removedAt - fsutil::now_ms()), 5000);
  // Reloading from disk proves that trash and order were saved, not only changed in memory.
  State saved = test::saved_state(tmp.path());
  EXPECT_EQ(saved.trash, lib.state.trash);
  EXPECT_EQ(saved.order, lib.state.order);
}

// A trash entry for a, with its own folder, already exists when a is trashed again: the folder
// content is replaced and the entry takes the current record.
TEST_F(Trash, ALeftoverOfTheSameIdIsReplacedInPlace) {
  State s = default_state();
  s.mods.insert_or_assign("a", store_mod("a", "A"));
  s.order = {"a"};
  s.trash.insert_or_assign("a", TrashEntry{store_mod("a", "Old A"), fsutil::now_ms() - 1000});
  s.trash.insert_or_assign("z", TrashEntry{store_mod("z", "Z"), fsutil::now_ms() - 1000});
  test::write_data_dir(tmp.path(), s);
  test::write_file(tmp / "trash" / "a" / "stale.txt", "old");
  Library lib = load(tmp.path());

  ASSERT_TRUE(trash_mod(lib, "a"));
  EXPECT_FALSE(fs::exists(tmp / "trash" / "a" / "stale.txt"));
  EXPECT_TRUE(fs::exists(tmp / "trash" / "a" / "u0_dir.vpk"));
  Ids keys;
  for (const auto& [id, e] : lib.state.trash) keys.push_back(id);
  // Iteration order is still a then z, so the overwritten entry keeps its place.
  EXPECT_EQ(keys, (Ids{"a", "z"}));
  EXPECT_EQ(lib.state.trash.find("a")->mod.name, "A");
}

TEST_F(Trash, AFolderThatCannotBeMovedKeepsTheModInTheLibrary) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B")});
  lib.state.profiles[0].enabled = {"a", "b"};
  test::write_mod_paths(tmp.path(), "b", {"x"});
  (void)mod_paths(lib, "b");
  const State before = lib.state;
  fs::remove(tmp / "state.json");

  // Every rename onto trash/b fails with EBUSY, and the sleep hook records the waits instead of
  // sleeping.
  int attempts = 0;
  std::vector<int> sleeps;
  fsutil::test_hooks::set_sleep_hook([&](int ms) { sleeps.push_back(ms); });
  fsutil::test_hooks::set_fault_hook([&](fsutil::test_hooks::Op op, const fs::path& p) -> std::error_code {
    if (op == fsutil::test_hooks::Op::Rename && p == tmp / "trash" / "b") {
      ++attempts;
      return std::error_code(EBUSY, std::generic_category());
    }
    return {};
  });
  auto r = trash_mod(lib, "b");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, fsutil::FsErrorKind::Busy);
  // The localized message names the mod by its display name B, followed by the system's reason.
  EXPECT_TRUE(r.error().text.starts_with("Не удалось переместить «B» в корзину: ")) << r.error().text;
  // Six tries with five waits between them, growing by 60 ms each time.
  EXPECT_EQ(attempts, 6);
  EXPECT_EQ(sleeps, (std::vector<int>{60, 120, 180, 240, 300}));
  // Nothing changed: the state compares equal, the cache keeps b, the folder stays in the library,
  // and state.json is not written again.
  EXPECT_EQ(lib.state, before);
  EXPECT_TRUE(lib.paths_cache.contains("b"));
  EXPECT_TRUE(fs::exists(tmp / "library" / "b" / "u0_dir.vpk"));
  EXPECT_FALSE(fs::exists(tmp / "state.json"));

  // A leftover trash folder that cannot be deleted fails the same way.
  fsutil::test_hooks::set_fault_hook([&](fsutil::test_hooks::Op op, const fs::path&) -> std::error_code {
    return op == fsutil::test_hooks::Op::Remove ? std::error_code(EIO, std::generic_category()) : std::error_code{};
  });
  // A leftover trash/b exists and every removal fails with EIO, so the old folder cannot be
  // cleared before the move.
  test::write_file(tmp / "trash" / "b" / "old", "x");
  EXPECT_FALSE(trash_mod(lib, "b"));
  EXPECT_EQ(lib.state, before);

  // Once the folder is free the removal goes through.
  fsutil::test_hooks::set_fault_hook(nullptr);
  // With no hook the leftover folder is cleared and the move goes through.
  ASSERT_TRUE(trash_mod(lib, "b"));
  EXPECT_TRUE(lib.state.trash.contains("b"));
}

TEST_F(Trash, UnknownIdOrMissingFolder) {
  Library lib = make({store_mod("a", "A")});
  fs::remove(tmp / "state.json");
  // An unknown id counts as success and saves nothing.
  ASSERT_TRUE(trash_mod(lib, "nope"));
  EXPECT_FALSE(fs::exists(tmp / "state.json"));

  fs::remove_all(tmp / "library" / "a");
  // With its folder already gone the mod is still dropped and the state saved, but no trash entry
  // is made.
  ASSERT_TRUE(trash_mod(lib, "a"));
  EXPECT_TRUE(lib.state.mods.empty());
  EXPECT_TRUE(lib.state.order.empty());
  EXPECT_TRUE(lib.state.trash.empty());
  EXPECT_TRUE(test::saved_state(tmp.path()).mods.empty());
}

TEST_F(Trash, PurgeByAge) {
  const std::int64_t now = fsutil::now_ms();
  State s = default_state();
  // At load, d14 is exactly kTrashKeepMs old and is purged, and d13 is one day (86,400,000 ms)
  // younger and is kept. fut lies ten minutes ahead and is kept, while far, dated at the lowest
  // int64, is purged with its folder.
  s.trash.insert_or_assign("d14", TrashEntry{store_mod("d14", "14"), now - kTrashKeepMs});
  s.trash.insert_or_assign("d13", TrashEntry{store_mod("d13", "13"), now - kTrashKeepMs + 86'400'000});
  s.trash.insert_or_assign("fut", TrashEntry{store_mod("fut", "F"), now + 600'000});
  s.trash.insert_or_assign("now", TrashEntry{store_mod("now", "N"), now});
  s.trash.insert_or_assign("far", TrashEntry{store_mod("far", "F"), std::numeric_limits<std::int64_t>::min()});
  test::write_data_dir(tmp.path(), s);
  Library lib = load(tmp.path());  // the load purges at 14 days
  Ids keys;
  for (const auto& [id, e] : lib.state.trash) keys.push_back(id);
  EXPECT_EQ(keys, (Ids{"d13", "fut", "now"}));
  EXPECT_FALSE(fs::exists(tmp / "trash" / "d14"));
  EXPECT_FALSE(fs::exists(tmp / "trash" / "far"));
  EXPECT_TRUE(fs::exists(tmp / "trash" / "d13"));

  fs::remove(tmp / "state.json");
  purge_trash(lib, kTrashKeepMs);  // nothing to purge: nothing written
  EXPECT_FALSE(fs::exists(tmp / "state.json"));

  // A folder that cannot be deleted does not keep its entry.
  fsutil::test_hooks::set_fault_hook([&](fsutil::test_hooks::Op op, const fs::path& p) -> std::error_code {
    return op == fsutil::test_hooks::Op::Remove && p == tmp / "trash" / "d13"
               ? std::error_code(EIO, std::generic_category())
               : std::error_code{};
  });
  // A keep age of -1 purges now and d13, whose ages are zero or more, and keeps fut, whose age is
  // about -600,000 ms. d13's entry goes even though its folder stays.
  purge_trash(lib, -1);
  keys.clear();
  for (const auto& [id, e] : lib.state.trash) keys.push_back(id);
  EXPECT_EQ(keys, (Ids{"fut"}));
  EXPECT_TRUE(fs::exists(tmp / "trash" / "d13"));
  EXPECT_FALSE(fs::exists(tmp / "trash" / "now"));
  // The single remaining entry is also what was saved.
  EXPECT_EQ(test::saved_state(tmp.path()).trash.size(), 1u);
}

}  // namespace

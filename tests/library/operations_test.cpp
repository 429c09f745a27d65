/*
 * Tests library operations on a Library built by the LibraryStoreTest fixture in a temporary
 * directory. The areas covered are enabling and disabling with the one-per-category rule, adding
 * mods, profile and lookup helpers, the per-mod path cache, and file conflicts between enabled
 * mods. Persisted state is checked by rereading state.json. Removing that file before an operation
 * shows whether the operation saved. Conflicts are compared with fixed expectations and with a
 * slow reference computed from their definition after a series of enable changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "core/library/state_file.hpp"
#include "i18n/i18n.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelv;
using namespace zelv::library;
using test::store_mod;

namespace {

using Ids = std::vector<std::string>;

class LibraryOps : public test::LibraryStoreTest {};

// Collects ids in the order given, so list order can be compared directly.
Ids names_of(const std::vector<const ModRec*>& mods) {
  Ids out;
  for (const auto* m : mods) out.push_back(m->id);
  return out;
}

TEST_F(LibraryOps, SingleSlotRuleSwitchesOffGivenCategoriesOnly) {
  Library lib = make({store_mod("a", "A", "huds"), store_mod("g", "G", "huds", "guess"), store_mod("x", "X", "heroes"),
                      store_mod("b", "B", "huds", "catalog"), store_mod("c", "C", "huds")});
  // The fifth argument of store_mod marks priority mods and the fourth is the category source; b
  // is "catalog", g is "guess", the rest use the default.
  active_profile_mut(lib).enabled = {"b", "g", "x", "a"};

  // Enabling c, a huds mod, switches off every other enabled huds mod whose category was not
  // guessed, so b and a go while g (guessed) and x (heroes) stay.
  auto r = set_enabled(lib, "c", true);
  ASSERT_TRUE(r);
  // The report holds display names, not ids, in the order the mods stood in the enabled list
  // before the change.
  EXPECT_EQ(r->auto_disabled, (Ids{"B", "A"}));  // in the enabled list's order
  EXPECT_EQ(r->category, "HUD");
  // The enabled list is rewritten in the global order a, g, x, b, c minus the switched-off a and
  // b.
  EXPECT_EQ(active_profile(lib).enabled, (Ids{"g", "x", "c"}));  // global order
  EXPECT_EQ(test::saved_state(tmp.path()).profiles[0].enabled, (Ids{"g", "x", "c"}));

  // A mod whose category was guessed switches nothing off.
  active_profile_mut(lib).enabled = {"a", "c"};
  // g's guessed category makes it exempt both as the mod switched on and as a mod that could be
  // switched off.
  r = set_enabled(lib, "g", true);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->auto_disabled.empty());
  EXPECT_EQ(active_profile(lib).enabled, (Ids{"a", "g", "c"}));

  // Switching on again still applies the rule.
  r = set_enabled(lib, "a", true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->auto_disabled, (Ids{"C"}));
  EXPECT_EQ(active_profile(lib).enabled, (Ids{"a", "g"}));
}

TEST_F(LibraryOps, SetEnabledFailuresAndSwitchingOff) {
  Library lib = make({store_mod("a", "A", "huds"), store_mod("b", "B")});
  auto r = set_enabled(lib, "nope", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Мод не найден");

  // The "clean" profile is then active, so the following steps work on it.
  activate_profile(lib, "clean");
  active_profile_mut(lib).enabled = {"b", "a"};
  fs::remove(tmp / "state.json");
  r = set_enabled(lib, "a", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "В профиле «Чистая Dota» все моды выключены. Выбери другой профиль.");
  EXPECT_FALSE(fs::exists(tmp / "state.json"));  // nothing saved

  // Switching off is allowed in the clean profile even though switching on is refused.
  r = set_enabled(lib, "b", false);
  ASSERT_TRUE(r);
  EXPECT_EQ(active_profile(lib).enabled, (Ids{"a"}));
  // Off when already off: success, list rewritten in global order, saved.
  active_profile_mut(lib).enabled = {"b", "a"};
  r = set_enabled(lib, "b", false);
  ASSERT_TRUE(r);
  // Index 1 is the clean profile here; the saved copy, not just memory, holds the rewritten list.
  EXPECT_EQ(test::saved_state(tmp.path()).profiles[1].enabled, (Ids{"a"}));
  // is_enabled reads the active profile's list.
  EXPECT_FALSE(is_enabled(lib, "b"));
  EXPECT_TRUE(is_enabled(lib, "a"));
}

TEST_F(LibraryOps, AddModsPlacesPriorityModsAfterTheLeadingRun) {
  Library lib = make({store_mod("p1", "P1", "other", "user", true), store_mod("p2", "P2", "other", "user", true),
                      store_mod("n1", "N1")});
  // Priority mods go right after the leading run of priority mods in the global order; others go
  // at the end.
  add_mods(lib, {store_mod("p3", "P3", "other", "user", true)});
  EXPECT_EQ(lib.state.order, (Ids{"p1", "p2", "p3", "n1"}));
  add_mods(lib, {store_mod("n2", "N2")});
  EXPECT_EQ(lib.state.order, (Ids{"p1", "p2", "p3", "n1", "n2"}));
  // Only mods added through add_mods were enabled in the active profile; those made by the fixture
  // were not.
  EXPECT_EQ(active_profile(lib).enabled, (Ids{"p3", "n2"}));
  EXPECT_EQ(test::saved_state(tmp.path()).order, lib.state.order);

  // A held id is not added twice.
  add_mods(lib, {store_mod("n1", "again")});
  EXPECT_EQ(lib.state.order.size(), 5u);
  EXPECT_EQ(lib.state.mods.find("n1")->name, "N1");
}

TEST_F(LibraryOps, AddModsIntoEmptyLibraryAndReportsSwitchedOff) {
  Library lib = make({});
  add_mods(lib, {store_mod("p", "P", "other", "user", true)});
  EXPECT_EQ(lib.state.order, (Ids{"p"}));
  auto off = add_mods(lib, {store_mod("h1", "H1", "huds"), store_mod("h2", "H2", "huds")});
  // h2 switches off h1 because both are huds and added in one call; the returned names are display
  // names.
  EXPECT_EQ(off, (Ids{"H1"}));
  EXPECT_EQ(active_profile(lib).enabled, (Ids{"p", "h2"}));
}

// With the clean profile active, added mods join the order and the saved state, but no profile
// gains enabled ids and nothing is reported off.
TEST_F(LibraryOps, AddModsWhileCleanIsActiveEnablesNothing) {
  Library lib = make({});
  activate_profile(lib, "clean");
  auto off = add_mods(lib, {store_mod("h1", "H1", "huds"), store_mod("h2", "H2", "huds")});
  EXPECT_TRUE(off.empty());
  EXPECT_EQ(lib.state.order, (Ids{"h1", "h2"}));
  for (const auto& p : lib.state.profiles) EXPECT_TRUE(p.enabled.empty());
  EXPECT_EQ(test::saved_state(tmp.path()).mods.size(), 2u);
}

TEST_F(LibraryOps, ListsProfilesAndLookups) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B"), store_mod("c", "C")});
  lib.state.order = {"c", "a", "b"};
  active_profile_mut(lib).enabled = {"b", "c", "zz"};
  EXPECT_EQ(names_of(ordered_mods(lib)), (Ids{"c", "a", "b"}));
  // enabled_mods follows the global order, not the enabled list's order, and skips ids with no
  // record such as zz.
  EXPECT_EQ(names_of(enabled_mods(lib)), (Ids{"c", "b"}));

  lib.state.activeProfile = "missing";
  // An unknown active profile id falls back to the "main" profile for reading, without changing
  // the stored id.
  EXPECT_EQ(active_profile(lib).id, "main");
  fs::remove(tmp / "state.json");
  // Activating an unknown profile changes nothing and saves nothing.
  activate_profile(lib, "nobody");
  EXPECT_EQ(lib.state.activeProfile, "missing");
  EXPECT_FALSE(fs::exists(tmp / "state.json"));
  activate_profile(lib, "clean");
  EXPECT_EQ(test::saved_state(tmp.path()).activeProfile, "clean");

  EXPECT_EQ(mod_by_id(lib, "a")->name, "A");
  EXPECT_EQ(mod_by_id(lib, "q"), nullptr);
  mod_by_id_mut(lib, "b")->fingerprint = std::string(64, 'f');
  // The store records match the 64-character "a" fingerprint; b's changed fingerprint finds only
  // b, and a non-matching value gives null.
  EXPECT_EQ(find_mod_by_fingerprint(lib.state.mods, std::string(64, 'a'))->id, "a");
  EXPECT_EQ(find_mod_by_fingerprint(lib.state.mods, std::string(64, 'f'))->id, "b");
  EXPECT_EQ(find_mod_by_fingerprint(lib.state.mods, "x"), nullptr);

  Deployed d;
  d.folder = "dota_dutch";
  // Each set_deployed call saves, and std::nullopt clears the saved value.
  set_deployed(lib, d);
  EXPECT_EQ(test::saved_state(tmp.path()).deployed, d);
  set_deployed(lib, std::nullopt);
  EXPECT_FALSE(test::saved_state(tmp.path()).deployed);
}

TEST_F(LibraryOps, ModPathsAreReadOnceAndShared) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B"), store_mod("c", "C")});
  // mod_paths reads library/<id>/paths.json once per id and returns a shared list that later calls
  // reuse.
  test::write_mod_paths(tmp.path(), "a", {"maps/x.vpk", "sound/y.vsnd_c"});
  // A list containing a non-string element reads as empty, as does a missing file for b.
  test::write_file(tmp / "library" / "c" / "paths.json", "[\"ok\", 1]");
  auto a = mod_paths(lib, "a");
  EXPECT_EQ(*a, (Ids{"maps/x.vpk", "sound/y.vsnd_c"}));
  EXPECT_TRUE(mod_paths(lib, "c")->empty());
  EXPECT_TRUE(mod_paths(lib, "b")->empty());
  test::write_mod_paths(tmp.path(), "b", {"late"});
  EXPECT_TRUE(mod_paths(lib, "b")->empty());  // cached until the process restarts
  EXPECT_EQ(mod_paths(lib, "a").get(), a.get());
  // Clearing the cache forces the next call to read again, while lists already handed out stay
  // valid because ownership is shared.
  lib.paths_cache.clear();
  EXPECT_EQ(*a, (Ids{"maps/x.vpk", "sound/y.vsnd_c"}));  // the holder keeps its list
  EXPECT_EQ(*mod_paths(lib, "b"), (Ids{"late"}));
}

// A list read without the lock, for a mod removed meanwhile (its folder already in the trash), is
// not cached: once the mod is back under the same id its real list is read.
TEST_F(LibraryOps, ModPathsReadOutsideTheLockAreKeptOnlyForHeldMods) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B")});
  test::write_mod_paths(tmp.path(), "a", {"sound/a.vsnd_c"});
  test::write_mod_paths(tmp.path(), "b", {"sound/b.vsnd_c"});
  // cached_mod_paths only looks in the cache; it never reads the file.
  EXPECT_EQ(cached_mod_paths(lib, "a"), nullptr);
  auto a = read_mod_paths(lib.library_dir, "a");
  EXPECT_EQ(*a, (Ids{"sound/a.vsnd_c"}));
  EXPECT_EQ(cached_mod_paths(lib, "a"), nullptr);  // reading alone caches nothing
  // remember_mod_paths stores the list and returns the stored pointer; when one is already cached,
  // that one is returned and the new read is dropped.
  EXPECT_EQ(remember_mod_paths(lib, "a", a).get(), a.get());
  EXPECT_EQ(mod_paths(lib, "a").get(), a.get());
  // One cached meanwhile wins.
  EXPECT_EQ(remember_mod_paths(lib, "a", read_mod_paths(lib.library_dir, "a")).get(), a.get());

  ModRec b = *lib.state.mods.find("b");
  // The record is removed and its folder moved away, as when a mod goes to the trash.
  lib.state.mods.erase("b");
  fs::rename(tmp / "library" / "b", tmp / "b-in-trash");
  auto gone = read_mod_paths(lib.library_dir, "b");
  EXPECT_TRUE(gone->empty());
  // For an id with no record the given list is returned but not stored, so an empty list read for
  // a removed mod cannot hide the real one later.
  EXPECT_EQ(remember_mod_paths(lib, "b", gone).get(), gone.get());
  EXPECT_EQ(cached_mod_paths(lib, "b"), nullptr);

  fs::rename(tmp / "b-in-trash", tmp / "library" / "b");
  lib.state.mods.insert_or_assign("b", std::move(b));
  // With the record and folder back, the real list is read because nothing was cached for b.
  EXPECT_EQ(*mod_paths(lib, "b"), (Ids{"sound/b.vsnd_c"}));
}

TEST_F(LibraryOps, FileConflictsBetweenEnabledMods) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B"), store_mod("c", "C"), store_mod("d", "D")});
  Ids shared;
  for (int i = 0; i < 8; ++i) shared.push_back("f" + std::to_string(i));
  // a lists x twice and every shared path, in reverse order.
  test::write_mod_paths(tmp.path(), "a", {"f7", "f6", "f5", "f4", "f3", "f2", "f1", "f0", "x", "x"});
  Ids b = shared;
  b.insert(b.begin() + 2, "own");
  b.push_back("f0");  // listed twice by the same mod: counted once per occurrence against A
  test::write_mod_paths(tmp.path(), "b", b);
  test::write_mod_paths(tmp.path(), "c", {"x", "own", "mine"});
  test::write_mod_paths(tmp.path(), "d", {"x", "f1"});
  active_profile_mut(lib).enabled = {"a", "b", "c"};

  auto conflicts = file_conflicts(lib);
  ASSERT_EQ(conflicts.size(), 3u);
  // Count 9 is the eight shared paths plus b's second f0; the file sample stops at six and follows
  // b's listing order, skipping own.
  EXPECT_EQ(conflicts[0], (FileConflict{"a", "b", {"f0", "f1", "f2", "f3", "f4", "f5"}, 9}));
  // a listing x twice does not raise the count, since counting goes by the losing mod's
  // occurrences.
  EXPECT_EQ(conflicts[1], (FileConflict{"a", "c", {"x"}, 1}));
  // c's x goes to a alone because a is the first enabled mod listing it; own goes to b, and mine
  // is listed by no one else. d is not enabled, so its f1 and x play no part.
  EXPECT_EQ(conflicts[2], (FileConflict{"b", "c", {"own"}, 1}));
}

TEST_F(LibraryOps, CachedConflictsFollowEveryInputThatChanges) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B"), store_mod("c", "C")});
  test::write_mod_paths(tmp.path(), "a", {"p", "q"});
  test::write_mod_paths(tmp.path(), "b", {"p"});
  test::write_mod_paths(tmp.path(), "c", {"q"});
  active_profile_mut(lib).enabled = {"a", "b"};

  // cached_file_conflicts returns a shared list that is rebuilt only when the enabled set, the
  // order or an enabled mod's path list changes.
  auto first = cached_file_conflicts(lib);
  EXPECT_EQ(*first, file_conflicts(lib));
  EXPECT_EQ(cached_file_conflicts(lib).get(), first.get());  // nothing changed: the same list

  auto expect_fresh = [&] {
    auto now = cached_file_conflicts(lib);
    EXPECT_EQ(*now, file_conflicts(lib));
    return now;
  };
  // Another enabled set, another order, another path list of an enabled mod.
  ASSERT_TRUE(set_enabled(lib, "c", true));
  // Enabling c adds the a-c conflict on q to the a-b conflict on p.
  EXPECT_EQ(expect_fresh()->size(), 2u);
  lib.state.order = {"c", "b", "a"};
  active_profile_mut(lib).enabled = {"c", "b", "a"};
  // After reordering, the earlier mod in the global order wins: b beats a on p and c beats a on q.
  EXPECT_EQ(*expect_fresh(), (std::vector<FileConflict>{{"b", "a", {"p"}, 1}, {"c", "a", {"q"}, 1}}));
  test::write_mod_paths(tmp.path(), "b", {"other"});
  // Dropping b's cache entry makes the next read pick up the new list, and the conflicts follow
  // it.
  lib.paths_cache.erase("b");
  EXPECT_EQ(*expect_fresh(), (std::vector<FileConflict>{{"c", "a", {"q"}, 1}}));
  // A copy of the library keeps working with the list it shares.
  Library copy = lib;
  // A copied Library shares the same cached list instead of rebuilding it.
  EXPECT_EQ(cached_file_conflicts(copy).get(), cached_file_conflicts(lib).get());
}

// The conflicts by their definition, the slow way: each path of each enabled mod against the first
// enabled mod that lists it.
std::vector<FileConflict> conflicts_by_definition(Library& lib) {
  // Goes through each enabled mod in order, checking each path against every earlier enabled mod,
  // so the work grows with the square of the mod count.
  std::vector<const ModRec*> mods = enabled_mods(lib);
  std::vector<FileConflict> out;
  for (std::size_t n = 0; n < mods.size(); ++n) {
    std::vector<std::size_t> mine;  // positions in `out` of this loser's records
    for (const std::string& path : *mod_paths(lib, mods[n]->id)) {
      // owner == n means no earlier mod lists the path yet; the inner loop stops at the first one
      // that does.
      std::size_t owner = n;
      for (std::size_t k = 0; k < n && owner == n; ++k) {
        const auto& list = *mod_paths(lib, mods[k]->id);
        if (std::find(list.begin(), list.end(), path) != list.end()) owner = k;
      }
      if (owner == n) continue;
      // One record per winner and loser pair, created when their first shared path is met, so
      // records follow the loser's order, then the order in which winners first appear in its
      // list.
      auto it = std::find_if(mine.begin(), mine.end(), [&](std::size_t i) { return out[i].winner == mods[owner]->id; });
      if (it == mine.end()) {
        mine.push_back(out.size());
        out.push_back({mods[owner]->id, mods[n]->id, {}, 0});
        it = mine.end() - 1;
      }
      ++out[*it].count;
      // Each occurrence is counted, but only the first six paths are kept as a sample, matching
      // the cap seen in the fixed test.
      if (out[*it].files.size() < 6) out[*it].files.push_back(path);
    }
  }
  return out;
}

TEST_F(LibraryOps, ConflictsAfterEverySwitchEqualAFreshCount) {
  Library lib = make({store_mod("a", "A"), store_mod("b", "B"), store_mod("c", "C"), store_mod("d", "D"),
                      store_mod("e", "E"), store_mod("f", "F"), store_mod("g", "G")});
  test::write_mod_paths(tmp.path(), "a", {"p1", "p2", "p3"});
  // The path lists overlap so that switching any one mod changes which earlier mod owns several
  // paths.
  test::write_mod_paths(tmp.path(), "b", {"p2", "q1", "p2", "q2"});  // a path listed twice
  test::write_mod_paths(tmp.path(), "c", {"q1", "p1", "r1", "p3"});
  test::write_mod_paths(tmp.path(), "d", {"r1", "q2", "p2", "s1", "s2", "s3", "s4", "s5", "s6", "s7"});
  test::write_mod_paths(tmp.path(), "e", {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "p1"});
  test::write_mod_paths(tmp.path(), "f", {});
  test::write_mod_paths(tmp.path(), "g", {"p3", "q2", "s7", "z"});
  struct Step {
    const char* what;
    Ids enabled;
  };
  const Step steps[] = {
      {"start", {"a", "b", "c", "d", "e"}},
      {"the strongest off", {"b", "c", "d", "e"}},
      {"back on", {"a", "b", "c", "d", "e"}},
      {"one in the middle off", {"a", "b", "d", "e"}},
      {"the weakest off", {"a", "b", "d"}},
      {"a new one on", {"a", "b", "d", "g"}},
      {"one on, one off", {"a", "c", "d", "g"}},
      {"several at once", {"b", "c", "e", "f", "g"}},
      {"all", {"a", "b", "c", "d", "e", "f", "g"}},
      {"none", {}},
      {"from none", {"d", "e"}},
      {"another order", {"e", "d", "a"}},
      {"one again", {"e", "d", "c", "a"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // This step also reorders the global order, and the steps after it keep the new order.
    if (std::string(s.what) == "another order") lib.state.order = {"e", "d", "c", "b", "a", "f", "g"};
    active_profile_mut(lib).enabled = s.enabled;
    // The cached result is compared after every change, so a stale or partly updated cache would
    // show up at the step that broke it.
    EXPECT_EQ(*cached_file_conflicts(lib), conflicts_by_definition(lib));
  }
  // A path list read again (the mod was updated) while the others stay.
  test::write_mod_paths(tmp.path(), "d", {"p1", "q1"});
  // Only d's list is reread; the others stay cached, checking that one changed list is enough for
  // the cache to rebuild.
  lib.paths_cache.erase("d");
  EXPECT_EQ(*cached_file_conflicts(lib), conflicts_by_definition(lib));
  active_profile_mut(lib).enabled = {"e", "d", "a"};
  EXPECT_EQ(*cached_file_conflicts(lib), conflicts_by_definition(lib));
}

TEST_F(LibraryOps, OnePerExclusiveCategory) {
  Library lib =
      make({store_mod("a", "A", "huds"), store_mod("b", "B", "huds"), store_mod("c", "C", "heroes"),
            store_mod("d", "D", "huds", "guess"), store_mod("e", "E", "terrains"), store_mod("f", "F", "terrains")});
  OnePerCategoryWalk walk{lib.state.order, 0, {}};
  Ids got;
  while (auto id = next_one_per_exclusive_category(lib, walk)) got.push_back(*id);
  // b is skipped because a already took huds, and f because e took terrains, while d, whose
  // category was guessed, is still yielded.
  EXPECT_EQ(got, (Ids{"a", "c", "d", "e"}));
}

}  // namespace

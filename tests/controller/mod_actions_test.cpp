/*
 * Tests the library actions reached through the dispatcher on a real data folder: toggle, setAll,
 * rename, remove with undo, reorder and details, and ends with a stress run of concurrent
 * requests. The helpers build four store mods in a fixed order, set the enabled list of one chosen
 * profile, and read the active profile's enabled list back from the saved state on disk. Each test
 * checks four kinds of result: what was written to disk, the undo history labels (newest first),
 * whether a sync or view deadline was requested, and the toasts. The single-slot rule for
 * terrains, and the way a guessed category is kept out of it, is exercised from several sides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "controller/runtime/deadlines.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/history.hpp"
#include "core/library/state_file.hpp"
#include "data_fixture.hpp"
#include "support/library_fixtures.hpp"

using namespace zelv;
using namespace zelv::controller;
using test::args;

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using test::kA, test::kB, test::kC, test::kD;

// Three terrains (the second one's category guessed) and one HUD, in this order.
library::State four_mods() {
  // Beta's category source is "guess". Tests that need Beta to count as a real terrain overwrite
  // that source with "catalog" or "user".
  return test::state_with({test::store_mod(kA, "Alpha", "terrains"), test::store_mod(kB, "Beta", "terrains", "guess"),
                           test::store_mod(kC, "Gamma", "terrains"), test::store_mod(kD, "Delta", "huds")});
}

// Only the profile whose id equals active gets the new list. If no profile has that id, no list
// changes, yet activeProfile is still set to it.
library::State with_enabled(library::State s, Strings enabled, std::string active = "main") {
  for (auto& p : s.profiles)
    if (p.id == active) p.enabled = std::move(enabled);
  s.activeProfile = std::move(active);
  return s;
}

// Reads the saved file rather than memory, so a change that was never written would show up as
// missing. It returns an empty list when no profile matches the active id.
Strings enabled_on_disk(test::DataFolderController& f) {
  auto s = f.saved();
  for (const auto& p : s.profiles)
    if (p.id == s.activeProfile) return p.enabled;
  return {};
}

TEST(ModActions, ToggleSwitchesWithAnUndoStepAndTheEditSync) {
  test::DataFolderController f(four_mods());
  f.clock.set(2000);
  // Delta is the only HUD, so nothing is switched off and autoDisabled stays empty.
  EXPECT_EQ(f.call("toggle", args(kD, true)),
            (json::Value{{"autoDisabled", json::Value::array()}, {"category", "HUD"}}));
  EXPECT_EQ(enabled_on_disk(f), Strings{kD});
  EXPECT_EQ(f.history_labels(), Strings{"Включён «Delta»"});
  auto d = f.ctl->deadlines.get();
  ASSERT_TRUE(d.sync);
  // With the clock at 2000, the edit sync is due 250 ms later, at 2250, and the view 16 ms later,
  // at 2016.
  EXPECT_EQ(d.sync->at, test::FakeClock::at(2250));
  EXPECT_FALSE(d.sync->notify);
  EXPECT_TRUE(d.sync->pass_through);
  EXPECT_EQ(d.view, test::FakeClock::at(2016));
  EXPECT_TRUE(f.toasts().empty());

  // A single argument switches off.
  f.call("toggle", args(kD));
  EXPECT_TRUE(enabled_on_disk(f).empty());
  EXPECT_EQ(f.history_labels(), (Strings{"Выключен «Delta»", "Включён «Delta»"}));
}

TEST(ModActions, ToggleOnSwitchesOffTheOtherGivenModsOfASingleSlotCategory) {
  // Alpha and the guessed Beta are on; switching on Gamma switches off Alpha only.
  test::DataFolderController f(with_enabled(four_mods(), {kA, kB, kD}));
  // Beta's category is only guessed, so it survives. The enabled list comes back in library order,
  // B, C, D, rather than in the order of switching.
  EXPECT_EQ(f.call("toggle", args(kC, true)),
            (json::Value{{"autoDisabled", json::Value::array({"Alpha"})}, {"category", "Ландшафты"}}));
  EXPECT_EQ(enabled_on_disk(f), (Strings{kB, kC, kD}));
  auto toasts = f.toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(json::dump_compact(toasts[0]),
            R"({"text":"Выключен «Alpha» — Ландшафты: работает только один мод","kind":"info"})");

  // A guessed category never switches others off.
  f.call("toggle", args(kB, false));
  // Beta is switched off and then on again. Its guessed category never displaces Gamma.
  EXPECT_EQ(f.call("toggle", args(kB, true)),
            (json::Value{{"autoDisabled", json::Value::array()}, {"category", "Ландшафты"}}));
  EXPECT_EQ(enabled_on_disk(f), (Strings{kB, kC, kD}));
}

TEST(ModActions, ToggleNamesEverySwitchedOffModInOneToast) {
  auto s = four_mods();
  // With its source set to "catalog", Beta is a real terrain. Switching on Gamma then removes both
  // Alpha and Beta, and they are named together in one plural toast.
  s.mods.find(kB)->categorySource = "catalog";
  // Both Alpha and Beta on (as a restored backup may leave them); Gamma takes their slot.
  test::DataFolderController f(with_enabled(s, {kA, kB}));
  f.call("toggle", args(kC, true));
  auto toasts = f.toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]["text"], "Выключены «Alpha», «Beta» — Ландшафты: работает только один мод");
}

TEST(ModActions, ToggleThatChangesNothingRecordsNothingAndSchedulesNoSync) {
  test::DataFolderController f(with_enabled(four_mods(), {kA, kB}));
  // Delta is already off and Alpha already on, so neither call makes an undo step or a sync. Only
  // the view is refreshed.
  EXPECT_EQ(f.call("toggle", args(kD, false)),
            (json::Value{{"autoDisabled", json::Value::array()}, {"category", "HUD"}}));
  EXPECT_EQ(f.call("toggle", args(kA, true)),
            (json::Value{{"autoDisabled", json::Value::array()}, {"category", "Ландшафты"}}));
  EXPECT_TRUE(f.history_labels().empty());
  EXPECT_FALSE(f.sync_scheduled());
  EXPECT_TRUE(f.view_requested());
}

TEST(ModActions, ToggleOnOfAnEnabledModAppliesTheSingleSlotRuleAgain) {
  auto s = four_mods();
  test::DataFolderController f(with_enabled(s, {kA, kC}));
  // Gamma is already on together with Alpha, yet switching it on again still applies the rule and
  // drops Alpha. The changed enabled list then needs a sync even though no history step is made.
  EXPECT_EQ(f.call("toggle", args(kC, true)),
            (json::Value{{"autoDisabled", json::Value::array({"Alpha"})}, {"category", "Ландшафты"}}));
  EXPECT_EQ(enabled_on_disk(f), Strings{kC});
  // Already on: no undo step of its own, but the game has to follow.
  EXPECT_TRUE(f.history_labels().empty());
  EXPECT_TRUE(f.sync_scheduled());
}

TEST(ModActions, ToggleRefusals) {
  struct Case {
    std::string id;
    std::string profile;
    std::string text;
  };
  // Two refusals are tested: any mod in the clean profile, and an unknown id. Each answers with an
  // error object and a matching error toast, and makes no history entry, no sync and no view
  // request.
  for (const auto& c : {Case{kA, "clean", "В профиле «Чистая Dota» все моды выключены. Выбери другой профиль."},
                        Case{"m_nope", "main", "Мод не найден"}}) {
    test::DataFolderController f(with_enabled(four_mods(), {}, c.profile));
    EXPECT_EQ(f.call("toggle", args(c.id, true)), (json::Value{{"error", c.text}})) << c.text;
    auto toasts = f.toasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], (json::Value{{"text", c.text}, {"kind", "error"}}));
    EXPECT_TRUE(f.history_labels().empty());
    EXPECT_FALSE(f.sync_scheduled());
    EXPECT_FALSE(f.view_requested());
  }
}

TEST(ModActions, SetAllTakesTheFirstModOfEachSingleSlotCategory) {
  auto s = four_mods();
  // Source "user" makes Beta a real terrain. Turning all mods on keeps only the earliest terrain
  // in the order, Alpha, and adds Delta as the only HUD, giving {A, D}.
  s.mods.find(kB)->categorySource = "user";
  test::DataFolderController f(s);
  EXPECT_TRUE(f.call("setAll", args(true)).is_null());
  EXPECT_EQ(enabled_on_disk(f), (Strings{kA, kD}));
  EXPECT_EQ(f.history_labels(), Strings{"Включены все моды"});
  EXPECT_TRUE(f.sync_scheduled());

  // Again: nothing changes, yet the press is a step of its own and the game is asked to follow.
  f.clear_deadlines();
  f.call("setAll", args(1));
  EXPECT_EQ(enabled_on_disk(f), (Strings{kA, kD}));
  EXPECT_EQ(f.history_labels(), (Strings{"Включены все моды", "Включены все моды"}));
  EXPECT_TRUE(f.sync_scheduled());
  EXPECT_TRUE(f.view_requested());

  // Without an argument, setAll turns every mod off.
  f.call("setAll");
  EXPECT_TRUE(enabled_on_disk(f).empty());
  EXPECT_EQ(f.history_labels(), (Strings{"Выключены все моды", "Включены все моды", "Включены все моды"}));
}

TEST(ModActions, SetAllOnInTheBuiltInProfileChangesNothingButRecordsTheStep) {
  test::DataFolderController f(with_enabled(four_mods(), {}, "clean"));
  // In the clean profile, state.json must come out byte for byte unchanged while a history step
  // and a sync are still produced.
  const auto before = test::read_file(f.dir / "state.json");
  f.call("setAll", args(true));
  EXPECT_EQ(test::read_file(f.dir / "state.json"), before);
  EXPECT_EQ(f.history_labels(), Strings{"Включены все моды"});
  EXPECT_TRUE(f.sync_scheduled());
  EXPECT_TRUE(f.view_requested());
  EXPECT_TRUE(f.toasts().empty());
}

TEST(ModActions, RenameTrimsAndCapsTheNameWithoutAnUndoStep) {
  test::DataFolderController f(four_mods());
  // The long name is 90 "x", one "ё" and 9 "y": 100 characters but 101 bytes. Capping at 80
  // characters keeps only the x's.
  const std::string long_name = std::string(90, 'x') + "ё" + std::string(9, 'y');  // 100 characters
  struct Case {
    std::string given;
    std::string stored;
    bool sync;
  };
  // The sync and the view are asked for also when the name stays.
  for (const auto& c : {Case{"\u00a0 Новое имя \t\n", "Новое имя", true}, Case{"Новое имя", "Новое имя", true},
                        Case{" \u3000 ", "Новое имя", true}, Case{long_name, std::string(80, 'x'), true}}) {
    // Cleared on each pass so that sync_scheduled shows what this rename alone asked for. A name
    // that is only whitespace, including the no-break and ideographic spaces, leaves the old name
    // in place.
    f.clear_deadlines();
    EXPECT_TRUE(f.call("rename", args(kA, c.given)).is_null());
    EXPECT_EQ(f.saved().mods.find(kA)->name, c.stored) << c.given;
    EXPECT_EQ(f.sync_scheduled(), c.sync) << c.given;
  }
  // Characters, not bytes: the cut keeps whole letters.
  f.call("rename", args(kB, std::string(79, 'z') + "ёё"));
  // 79 "z" plus "ёё" is 81 characters. The cut at 80 keeps one whole "ё" instead of splitting its
  // two bytes.
  EXPECT_EQ(f.saved().mods.find(kB)->name, std::string(79, 'z') + "ё");
  f.clear_deadlines();
  // A rename of an unknown id still asks for a sync but records no history.
  f.call("rename", args("m_nope", "Имя"));
  EXPECT_TRUE(f.sync_scheduled());
  EXPECT_TRUE(f.history_labels().empty());
}

TEST(ModActions, RemoveMovesTheModToTheTrashAndUndoBringsItBack) {
  test::DataFolderController f(with_enabled(four_mods(), {kA, kC}));
  // The folder moves from library to trash, and the id leaves the order and the active profile's
  // enabled list. The view then counts one item in the trash.
  EXPECT_TRUE(f.call("remove", args(kC)).is_null());
  EXPECT_FALSE(fs::exists(f.dir / "library" / kC));
  EXPECT_TRUE(fs::exists(f.dir / "trash" / kC / "u0_dir.vpk"));
  auto s = f.saved();
  EXPECT_FALSE(s.mods.contains(kC));
  EXPECT_TRUE(s.trash.contains(kC));
  EXPECT_EQ(s.order, (Strings{kA, kB, kD}));
  EXPECT_EQ(enabled_on_disk(f), Strings{kA});
  EXPECT_EQ(f.history_labels(), Strings{"Удалён «Gamma»"});
  EXPECT_TRUE(f.sync_scheduled());
  EXPECT_EQ(f.call("view")["trash"], 1);

  EXPECT_EQ(f.call("undo"), (json::Value{{"ok", true}}));
  EXPECT_TRUE(fs::exists(f.dir / "library" / kC / "u0_dir.vpk"));
  s = f.saved();
  EXPECT_TRUE(s.mods.contains(kC));
  EXPECT_FALSE(s.trash.contains(kC));
  // Undo puts Gamma back in its old place between Beta and Delta, and enabled again next to Alpha.
  EXPECT_EQ(s.order, (Strings{kA, kB, kC, kD}));
  EXPECT_EQ(enabled_on_disk(f), (Strings{kA, kC}));
}

TEST(ModActions, RemoveOfAnUnknownIdChangesNothing) {
  test::DataFolderController f(four_mods());
  const auto before = test::read_file(f.dir / "state.json");
  EXPECT_TRUE(f.call("remove", args("m_nope")).is_null());
  // An id shaped like a path into the data folder is handled like any unknown id: state.json stays
  // unchanged and no step is recorded.
  EXPECT_TRUE(f.call("remove", args("../state.json")).is_null());
  EXPECT_EQ(test::read_file(f.dir / "state.json"), before);
  EXPECT_TRUE(f.history_labels().empty());
  EXPECT_TRUE(f.sync_scheduled());
  EXPECT_TRUE(f.view_requested());
}

TEST(ModActions, RemoveThatCannotReachTheTrashKeepsTheModAndSaysWhy) {
  test::DataFolderController f(with_enabled(four_mods(), {kA}));
  // This first toggle leaves a history step, so the test can check that a failed remove neither
  // adds a step nor rewrites history.json.
  f.call("toggle", args(kD, true));
  const auto history_before = test::read_file(f.dir / "history.json");
  // A file where the trash folder should be: the folder cannot be moved there.
  test::write_file(f.dir / "trash", "not a folder");
  f.clear_deadlines();
  EXPECT_TRUE(f.call("remove", args(kA)).is_null());
  EXPECT_TRUE(fs::exists(f.dir / "library" / kA / "u0_dir.vpk"));
  EXPECT_TRUE(f.saved().mods.contains(kA));
  // After the failure Alpha is still enabled next to Delta and the saved state still lists it.
  // Only an error toast with the given prefix reports the failure.
  EXPECT_EQ(enabled_on_disk(f), (Strings{kA, kD}));
  EXPECT_EQ(f.history_labels(), Strings{"Включён «Delta»"});
  EXPECT_EQ(test::read_file(f.dir / "history.json"), history_before);
  EXPECT_TRUE(f.sync_scheduled());
  auto toasts = f.toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]["kind"], "error");
  EXPECT_TRUE(toasts[0]["text"].get<std::string>().starts_with("Не удалось переместить «Alpha» в корзину: "));
}

TEST(ModActions, ReorderPutsTheGivenIdsFirstInEveryProfile) {
  auto s = with_enabled(four_mods(), {kA, kB, kD});
  library::Profile work;
  work.id = "p_work";
  work.name = "Work";
  work.enabled = {kA, kC};
  // The second profile is inserted at index 1, so the checks below read it by position.
  s.profiles.insert(s.profiles.begin() + 1, work);
  test::DataFolderController f(s);

  // The unknown "m_x" is skipped and the second kB is ignored. B and A move to the front and the
  // other mods keep their previous relative order.
  EXPECT_TRUE(f.call("reorder", args(json::Value::array({kB, "m_x", kB, kA}))).is_null());
  auto saved = f.saved();
  EXPECT_EQ(saved.order, (Strings{kB, kA, kC, kD}));
  // Every profile's enabled list is re-sorted to follow the new order. The work profile's {A, C}
  // already matches it and stays as it was.
  EXPECT_EQ(saved.profiles[0].enabled, (Strings{kB, kA, kD}));
  EXPECT_EQ(saved.profiles[1].enabled, (Strings{kA, kC}));
  ASSERT_EQ(f.history_labels(), Strings{"Изменён порядок модов"});
  // The history snapshot holds the order from before the reorder, which is what undo restores.
  EXPECT_EQ(f.ctl->lock_state()->library.history[0].snap.order, (Strings{kA, kB, kC, kD}));
  EXPECT_TRUE(f.sync_scheduled());

  // A drag right after folds into the same step, which still takes everything back.
  f.call("reorder", args(json::Value::array({kD})));
  // The second drag puts Delta in front. Because it folds into the same step, one undo goes back
  // to A, B, C, D.
  EXPECT_EQ(f.saved().order, (Strings{kD, kB, kA, kC}));
  EXPECT_EQ(f.history_labels().size(), 1u);
  f.call("undo");
  EXPECT_EQ(f.saved().order, (Strings{kA, kB, kC, kD}));
}

TEST(ModActions, ReorderThatChangesNothingRecordsNothing) {
  auto s = four_mods();
  // Numbers are passed on as their JSON text: an id "7" is found.
  s.mods.insert_or_assign("7", test::store_mod("7", "Seven"));
  s.order.push_back("7");
  test::DataFolderController f(s);
  // An empty list, the current order and a value that is not a list each leave the order as it is
  // and record no step, yet every one still schedules a sync.
  for (const auto& list : {json::Value::array(), json::Value::array({kA, kB}), json::Value("not a list")}) {
    f.call("reorder", args(list));
    EXPECT_TRUE(f.history_labels().empty()) << list;
    EXPECT_TRUE(f.sync_scheduled()) << list;
  }
  f.call("reorder", args(json::Value::array({7})));
  // The number 7 matches id "7", which moves from last place to first.
  EXPECT_EQ(f.saved().order, (Strings{"7", kA, kB, kC, kD}));
}

TEST(ModActions, DetailsDescribeTheFilesAndTheConflictsOfOneMod) {
  auto s = with_enabled(four_mods(), {kA, kC, kD});
  // A second unit is added to Alpha, so details reports a unit count of 2.
  s.mods.find(kA)->units.push_back(library::Unit{"u1_dir.vpk", {"u1_000.vpk"}, 2});
  test::DataFolderController f(s);
  Strings many;
  for (int i = 0; i < 1000; ++i) many.push_back(fmt::format("materials/a/{:04}.vmat_c", i));
  test::write_mod_paths(f.dir.path(), kA, many);
  test::write_mod_paths(f.dir.path(), kC, {"materials/a/0003.vmat_c", "materials/a/0001.vmat_c", "c.txt"});
  test::write_mod_paths(f.dir.path(), kD, {"c.txt"});
  test::write_mod_paths(f.dir.path(), kB, {"materials/a/0001.vmat_c"});

  auto a = f.call("details", args(kA));
  EXPECT_EQ(a["id"], kA);
  // The file list is capped at 400 entries in the order written, while totalFiles still reports
  // all 1000.
  ASSERT_EQ(a["files"].size(), 400u);
  EXPECT_EQ(a["files"][399], "materials/a/0399.vmat_c");
  EXPECT_EQ(a["totalFiles"], 1000);
  EXPECT_EQ(a["units"], 2);
  EXPECT_EQ(a["folder"], fsutil::path_string(f.dir / "library" / kA));
  // Only enabled mods take part in conflicts. Alpha comes before Gamma in the order and is
  // expected to win against it; Gamma in turn wins against Delta over c.txt. The samples come out
  // in the order Gamma's list gives them.
  EXPECT_EQ(
      json::dump_compact(a["conflicts"]),
      R"([{"other":"Gamma","wins":true,"count":2,"samples":["materials/a/0003.vmat_c","materials/a/0001.vmat_c"]}])");
  EXPECT_EQ(
      json::dump_compact(f.call("details", args(kC))["conflicts"]),
      R"([{"other":"Alpha","wins":false,"count":2,"samples":["materials/a/0003.vmat_c","materials/a/0001.vmat_c"]},)"
      R"({"other":"Delta","wins":true,"count":1,"samples":["c.txt"]}])");
  // Beta is off: it takes part in no conflict.
  EXPECT_EQ(f.call("details", args(kB))["conflicts"], json::Value::array());
  // An unknown id gives null. Details is read-only, so it records no history and requests no view.
  EXPECT_TRUE(f.call("details", args("m_nope")).is_null());
  EXPECT_TRUE(f.history_labels().empty());
  EXPECT_FALSE(f.view_requested());
}

TEST(ModActions, ConcurrentActionsAndViewsLeaveAConsistentState) {
  std::vector<library::ModRec> mods;
  Strings ids;
  for (int i = 0; i < 12; ++i) {
    ids.push_back(test::mod_id(i));
    // Every third mod is a terrain, so concurrent toggles and setAll calls keep triggering the
    // single-slot rule. Every mod shares shared.txt, so details always finds conflicts.
    mods.push_back(test::store_mod(ids.back(), fmt::format("Mod {}", i), i % 3 ? "other" : "terrains"));
  }
  test::DataFolderController f(test::state_with(mods));
  for (int i = 0; i < 12; ++i)
    test::write_mod_paths(f.dir.path(), ids[static_cast<std::size_t>(i)], {"shared.txt", fmt::format("{}.txt", i)});
  {
    // The scheduler builds and emits views while the requests run, on the real clock.
    f.ctl->set_clock({});
    Scheduler scheduler(f.ctl);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        // Each thread has a fixed seed, so its sequence of calls repeats from run to run; only the
        // interleaving of threads varies.
        std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 3);
        auto id = [&] { return ids[rng() % ids.size()]; };
        for (int i = 0; i < 40; ++i) {
          json::Value a;
          std::string method;
          switch (rng() % 8) {
            case 0:
              method = "toggle";
              a = test::args(id(), rng() % 2 == 0);
              break;
            case 1:
              method = "setAll";
              a = test::args(rng() % 2 == 0);
              break;
            case 2:
              method = "reorder";
              a = test::args(json::Value::array({id(), id()}));
              break;
            case 3:
              method = "rename";
              a = test::args(id(), fmt::format("Name {}", rng() % 5));
              break;
            case 4:
              method = "createProfile";
              a = test::args("P", "main");
              break;
            case 5:
              method = "activateProfile";
              a = test::args(rng() % 2 ? "main" : "clean");
              break;
            case 6:
              method = "details";
              a = test::args(id());
              break;
            default:
              method = "view";
              a = json::Value::array();
              break;
          }
          // api_task returning an empty result counts as a failure, and the test expects none. A
          // view is requested after every call so that building views overlaps with the actions.
          if (!f.d->api_task(method, std::move(a))) ++failures;
          request_view(*f.ctl);
        }
      });
    }
    for (auto& th : threads) th.join();
    // The scheduler is stopped before the state is inspected, so no view or sync is still running
    // during the checks.
    scheduler.stop();
    EXPECT_EQ(failures, 0);
  }
  // Flushed so that the views the scheduler emitted are counted.
  f.ctl->flush_host();
  EXPECT_GT(f.host->count("view"), 0u);

  auto st = f.ctl->lock_state();
  const auto& state = st->library.state;
  // The saved file must equal the serialized in-memory state, so no concurrent write was lost or
  // left stale.
  EXPECT_EQ(test::read_file(f.dir / "state.json"), library::state_to_text(state));
  // The order still holds exactly the twelve ids. Reorders must not lose any or add any.
  EXPECT_EQ(std::set<std::string>(state.order.begin(), state.order.end()),
            std::set<std::string>(ids.begin(), ids.end()));
  for (const auto& p : state.profiles) {
    Strings filtered;
    for (const auto& o : state.order)
      if (std::find(p.enabled.begin(), p.enabled.end(), o) != p.enabled.end()) filtered.push_back(o);
    // Rebuilding each enabled list by filtering the order proves three things: it holds only ids
    // from the order, it has no duplicates, and it follows the order's sequence.
    EXPECT_EQ(p.enabled, filtered) << p.id;
  }
}

}  // namespace

/*
 * Tests the "removeFromGame" controller call and the two helpers it relies on, folders_to_clear
 * and deployed_for_folder. Each case builds a game and data folder with GameFixture, places mods
 * by hand, starts the controller and calls removeFromGame. It then compares the game tree, the
 * library tree, the saved state, the in-memory status, the deadlines and the toasts. Busy files
 * are simulated through fsutil's fault and sleep hooks, which the fixture resets in TearDown. The
 * busy tests call twice: the first call fails and leaves a record behind, and the second call,
 * with the hook cleared, uses that record to finish.
 */
#include "controller/game/remove_from_game.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/records.hpp"
#include "i18n/i18n.hpp"
#include "support/child_process.hpp"
#include "support/game_fixture.hpp"
#include "support/library_store.hpp"
#include "support/placed_game.hpp"

namespace zelv::controller {
namespace {
namespace fs = std::filesystem;

// Two library mods, both on in the main profile.
library::State library_state() {
  // Starts from the default state and adds m_one, then m_two, to the mods, the order and the first
  // profile's enabled list, so later checks can compare saved order and profiles against this
  // exact sequence.
  auto state = library::default_state();
  for (const auto& [id, name] : {std::pair{"m_one", "One"}, std::pair{"m_two", "Two"}}) {
    state.mods.insert_or_assign(id, test::store_mod(id, name));
    state.order.push_back(id);
    state.profiles[0].enabled.push_back(id);
  }
  return state;
}

std::string busy_text() {
  return i18n::tr("Файлы Dota заняты. Закрой игру (и проверь, что Steam не обновляет её) и попробуй ещё раз.");
}

class RemoveFromGame : public ::testing::Test {
 protected:
  // Both hooks are process-wide, so they are cleared after every test; otherwise a busy-file fault
  // set by one test would hit the next one.
  void TearDown() override {
    fsutil::test_hooks::set_fault_hook(nullptr);
    fsutil::test_hooks::set_sleep_hook(nullptr);
  }
  // The whole installation, "dota 2 beta" with its "game" folder.
  std::map<std::string, std::string> game_tree() const { return test::tree_of(f.game().parent_path()); }
  std::map<std::string, std::string> library_tree() const { return test::tree_of(f.data() / "library"); }
  // Writes the placement straight into the game and library folders without going through the
  // controller, and records what it placed in the state passed by reference.
  void place(library::State& state, const test::Placement& p = {}) {
    test::place_by_hand(f.game(), f.data() / "library", state, p);
  }

  test::GameFixture f;
};

// Runs without the class fixture because each case needs its own fresh GameFixture and snapshot.
TEST(RemoveFromGameWhole, TheGameIsAsBeforeThePlacementAndTheLibraryStays) {
  struct Case {
    const char* name;
    const char* mount;
    test::Placement placement;
    std::string toast;
  };
  test::Placement gameinfo;
  gameinfo.staging = true;
  // The language mount after an earlier deployment through gameinfo: the game's own language folder
  // holds its pak01, a maps folder of someone else's and pak files of an even earlier placement.
  test::Placement language;
  language.stale_folders = {"dota_dutch"};
  language.addon_texts = true;
  // Writes of a run killed before their renames left temporary files beside gameinfo.gi and
  // autoexec.cfg and among the add-on texts.
  test::ChildProcess ended({"true"});
  ASSERT_TRUE(ended.started());
  ASSERT_EQ(ended.wait(300'000), 0);
  // Gives a suffix like ".zelv-4321-<now>.tmp", which is appended to gameinfo.gi, autoexec.cfg and
  // the add-on text names below.
  const std::string killed = fmt::format(".zelv-{}-{}.tmp", ended.pid(), fsutil::now_ms());
  const Case cases[] = {
      {"gameinfo", "gameinfo", gameinfo, "Моды убраны из игры. Библиотека сохранена — включишь, выбрав профиль."},
      {"language", "language", language,
       "Моды убраны из игры. Если больше не нужны — убери «-language dutch» из параметров запуска Steam."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::GameFixture g;
    // The game's own pak01, a foreign maps file and a readme go in before the snapshot, so removal
    // must leave all three in place.
    test::write_file(g.game() / "dota_dutch" / "pak01_dir.vpk", "the game's");
    test::write_file(g.game() / "dota_dutch" / "maps" / "foreign.vpk", "someone else's");
    test::write_file(g.game() / "dota_dutch" / "readme.txt", "the game's");
    // The cfg folder exists before the snapshot, so it counts as the game's and must survive even
    // after its temporary file is removed.
    fs::create_directories(g.game() / "dota" / "cfg");
    // The baseline is the whole installation before any placement; removal is expected to return
    // to it byte for byte.
    const auto before = test::tree_of(g.game().parent_path());

    auto state = library_state();
    state.settings.mount = c.mount;
    test::place_by_hand(g.game(), g.data() / "library", state, c.placement);
    test::write_file(g.game() / "dota" / ("gameinfo.gi" + killed), "half");
    test::write_file(g.game() / "dota" / "cfg" / ("autoexec.cfg" + killed), "half");
    // The add-on text temporary is written only when the placement produced an add-on texts
    // record, which happens in the language case.
    if (state.addonTexts) test::write_file(g.game() / *state.addonTexts->folder / ("addon_dutch.txt" + killed), "half");
    g.start(state);
    // The launch state carries the language option, which the language case's success toast tells
    // the user about.
    g.ctl->lock_state()->status.launch = language::LaunchState{"-language dutch", "", std::nullopt, false, false};
    const auto library_before = test::tree_of(g.data() / "library");

    EXPECT_EQ(g.call("removeFromGame"), (json::Value{{"ok", true}}));

    // Matching the pre-placement tree proves that the placed files, the mount edits and the
    // killed-run temporaries are gone, while the game's and others' files stay.
    EXPECT_EQ(test::tree_of(g.game().parent_path()), before);
    EXPECT_EQ(test::tree_of(g.data() / "library"), library_before);
    const auto saved = test::saved_state(g.data());
    // Only the active profile and the deployment flags are reset; mods, order and profiles persist
    // so a profile can be picked again later.
    EXPECT_EQ(saved.activeProfile, "clean");
    EXPECT_FALSE(saved.deployed);
    EXPECT_FALSE(saved.englishFix);
    EXPECT_EQ(saved.mods.size(), 2u);
    EXPECT_EQ(saved.order, state.order);
    EXPECT_EQ(saved.profiles, state.profiles);
    if (c.placement.addon_texts) {
      EXPECT_EQ(saved.addonTexts, library::AddonTexts{});
    }
    {
      auto st = g.ctl->lock_state();
      EXPECT_FALSE(st->status.pending);
      EXPECT_FALSE(st->status.patched);
      // The status names the folder each mount uses: the configured mod folder for gameinfo, the
      // language folder for language.
      EXPECT_EQ(st->status.folderName, c.mount == std::string("gameinfo") ? "dota_123" : "dota_dutch");
    }
    EXPECT_TRUE(g.ctl->deadlines.lock()->view) << "a view is requested";
    EXPECT_EQ(g.toasts(), (std::vector<json::Value>{{{"text", c.toast}, {"kind", "success"}}}));
  }
}

TEST_F(RemoveFromGame, RefusedWhileTheGameRuns) {
  auto state = library_state();
  state.settings.mount = "gameinfo";
  place(state);
  f.start(state);
  const auto placed = game_tree();
  // The running flag is set after start, so the call itself must notice it and change nothing.
  f.set_running(true);

  EXPECT_EQ(f.call("removeFromGame"), (json::Value{{"ok", false}}));
  EXPECT_EQ(game_tree(), placed);
  EXPECT_EQ(test::saved_state(f.data()).activeProfile, "main");
  EXPECT_TRUE(f.ctl->lock_state()->status.running);
  EXPECT_FALSE(f.ctl->deadlines.lock()->view);
  EXPECT_EQ(f.toasts(), (std::vector<json::Value>{{{"text", "Сначала закрой Dota"}, {"kind", "error"}}}));
}

TEST_F(RemoveFromGame, ABusyPakFileStopsItAndTheRecordLetsALaterRemovalFinish) {
  const auto before = game_tree();
  auto state = library_state();
  state.settings.mount = "gameinfo";
  place(state);
  f.start(state);
  const std::string gameinfo_placed = test::read_file(f.game() / "dota" / "gameinfo.gi");
  // The sleep hook returns at once, so any waits between attempts at the busy removal do not slow
  // the test.
  fsutil::test_hooks::set_sleep_hook([](int) {});
  // Only the removal of pak02_000.vpk fails as busy; every other operation gets an empty error
  // code and goes ahead.
  fsutil::test_hooks::set_fault_hook([](fsutil::test_hooks::Op op, const fs::path& p) {
    if (op == fsutil::test_hooks::Op::Remove && p.filename() == "pak02_000.vpk")
      return std::make_error_code(std::errc::device_or_resource_busy);
    return std::error_code();
  });

  EXPECT_EQ(f.call("removeFromGame"), (json::Value{{"ok", false}}));
  EXPECT_EQ(f.toasts(), (std::vector<json::Value>{{{"text", busy_text()}, {"kind", "error"}}}));
  auto saved = test::saved_state(f.data());
  // Even on failure the profile is already "clean", and the deployment record is kept unchanged so
  // the next call knows what is still placed.
  EXPECT_EQ(saved.activeProfile, "clean");
  EXPECT_EQ(saved.deployed, state.deployed);
  EXPECT_EQ(test::read_file(f.game() / "dota" / "gameinfo.gi"), gameinfo_placed) << "stopped before the unmount";
  // The busy pak is still present, and it is the file the second call must remove.
  EXPECT_TRUE(fs::exists(f.game() / "dota_123" / "pak02_000.vpk"));

  fsutil::test_hooks::set_fault_hook(nullptr);
  // With the fault cleared, the same call picks up the kept record and restores the original tree.
  EXPECT_EQ(f.call("removeFromGame"), (json::Value{{"ok", true}}));
  EXPECT_EQ(game_tree(), before);
  EXPECT_FALSE(test::saved_state(f.data()).deployed);
}

TEST_F(RemoveFromGame, ABusyAddOnTextStaysRecordedUntilALaterRemoval) {
  const auto before = game_tree();
  auto state = library_state();
  test::Placement placement;
  placement.addon_texts = true;
  place(state, placement);
  f.start(state);
  const std::string gameinfo_placed = test::read_file(f.game() / "dota" / "gameinfo.gi");
  fsutil::test_hooks::set_sleep_hook([](int) {});
  // A text-file-busy error is reported with the same busy toast as a device-busy one.
  fsutil::test_hooks::set_fault_hook([](fsutil::test_hooks::Op op, const fs::path& p) {
    if (op == fsutil::test_hooks::Op::Remove && p.filename() == "dota_dutch.txt")
      return std::make_error_code(std::errc::text_file_busy);
    return std::error_code();
  });

  EXPECT_EQ(f.call("removeFromGame"), (json::Value{{"ok", false}}));
  EXPECT_EQ(f.toasts(), (std::vector<json::Value>{{{"text", busy_text()}, {"kind", "error"}}}));
  const auto saved = test::saved_state(f.data());
  EXPECT_FALSE(saved.deployed) << "the mount folders were cleared";
  // The remaining record lists only the busy file and the folders leading to it, so a later
  // removal can delete exactly those.
  library::AddonTexts left;
  left.folder = "dota_dutch_addons";
  left.files = {"resource/localization/dota_dutch.txt"};
  // The record placed by hand lists no folders: the ones on the way to the busy file stay the program's.
  left.dirs = {"dota_dutch_addons", "dota_dutch_addons/resource", "dota_dutch_addons/resource/localization"};
  EXPECT_EQ(saved.addonTexts, left);
  // Files that could be removed are gone even though one sibling was busy.
  EXPECT_FALSE(fs::exists(f.game() / "dota_dutch_addons" / "resource" / "localization" / "abilities_dutch.txt"));
  EXPECT_EQ(test::read_file(f.game() / "dota" / "gameinfo.gi"), gameinfo_placed) << "stopped before the unmount";

  fsutil::test_hooks::set_fault_hook(nullptr);
  EXPECT_EQ(f.call("removeFromGame"), (json::Value{{"ok", true}}));
  EXPECT_EQ(game_tree(), before);
  EXPECT_EQ(test::saved_state(f.data()).addonTexts, library::AddonTexts{});
}

TEST_F(RemoveFromGame, WithoutAGameFolderOnlyTheRecordsChange) {
  auto state = library_state();
  state.settings.mount = "gameinfo";
  place(state);
  // With no game folder, the placed files are left untouched while the records still reset and a
  // success toast is shown.
  f.start(state, /*with_game=*/false);
  const auto placed = game_tree();

  EXPECT_EQ(f.call("removeFromGame"), (json::Value{{"ok", true}}));
  EXPECT_EQ(game_tree(), placed);
  const auto saved = test::saved_state(f.data());
  EXPECT_EQ(saved.activeProfile, "clean");
  EXPECT_FALSE(saved.deployed);
  EXPECT_FALSE(saved.englishFix);
  // The size is asserted first because the next line indexes the first toast.
  ASSERT_EQ(f.toasts().size(), 1u);
  EXPECT_EQ(f.toasts()[0]["kind"], "success");
}

// Names the state file would never let in can still reach the settings in memory: the game's own
// folders, their pak files and its own gameinfo.gi line stay whatever the names say.
TEST_F(RemoveFromGame, TheGamesOwnFoldersAreNeverTreatedAsMountFolders) {
  // The pak and maps files go into the game's own folders before start, so they are part of the
  // baseline the call must keep.
  for (const char* folder : {"dota", "core"}) {
    test::write_file(f.game() / folder / "pak02_dir.vpk", "the game's");
    test::write_file(f.game() / folder / "maps" / "dota.vpk", "the game's");
  }
  auto state = library_state();
  f.start(state);
  const auto before = game_tree();
  {
    auto st = f.ctl->lock_state();
    auto& s = st->library.state;
    s.settings.mount = "gameinfo";
    s.settings.modFolder = "dota";
    s.deployed = library::Deployed{};
    s.deployed->folder = "core";
    // A maps mod id on the record would make the game's own folder look like it holds placed maps.
    s.deployed->mapsModId = "m_one";
  }
  EXPECT_EQ(f.call("removeFromGame"), (json::Value{{"ok", true}}));
  EXPECT_EQ(game_tree(), before);
}

// Checks the order, the deduplication and the filtering of folder names. In the language mount,
// the english game language maps to dota_dutch and other languages map to dota_<lang>. The mod
// folder follows only when no deployed record names a folder. The game's own names are rejected in
// any letter case, and so are dota_english and "..".
TEST(FoldersToClear, CurrentFolderThenTheDeployedOneEachOnceAndOnlyMountFolders) {
  struct Case {
    const char* mount;
    const char* modFolder;
    const char* gameLang;
    std::optional<std::optional<std::string>> deployed;  // none: no record; inner none: no folder
    std::vector<std::string> want;
  };
  using O = std::optional<std::string>;
  const Case cases[] = {
      {"gameinfo", "dota_123", "english", std::nullopt, {"dota_123"}},
      {"language", "dota_123", "english", std::nullopt, {"dota_dutch", "dota_123"}},
      {"language", "dota_123", "russian", O("dota_russian"), {"dota_russian"}},
      {"gameinfo", "dota_mods", "english", O("dota_dutch"), {"dota_mods", "dota_dutch"}},
      {"language", "dota_mods", "english", O(std::nullopt), {"dota_dutch", "dota_mods"}},
      {"gameinfo", "dota_123", "english", O("dota_123"), {"dota_123"}},
      // Names that are no mount folder: the game's own, a language the game loads itself, a climb.
      {"gameinfo", "dota", "english", O("core"), {}},
      {"gameinfo", "CORE", "english", O("DOTA"), {}},
      {"language", "dota_123", "english", O("dota_english"), {"dota_dutch"}},
      {"language", "dota_123", "english", O(".."), {"dota_dutch"}},
  };
  // Each case starts from a fresh default state, so the settings of one case never leak into the
  // next.
  for (const auto& c : cases) {
    auto state = library::default_state();
    state.settings.mount = c.mount;
    state.settings.modFolder = c.modFolder;
    state.settings.gameLang = c.gameLang;
    if (c.deployed) {
      state.deployed = library::Deployed{};
      state.deployed->folder = *c.deployed;
    }
    EXPECT_EQ(folders_to_clear(state), c.want)
        << c.mount << " " << c.modFolder << " " << c.deployed.value_or(O("-")).value_or("none");
  }
}

TEST(DeployedForFolder, TheRecordsMapsBelongToTheFolderItNames) {
  library::Deployed in_123;
  in_123.folder = "dota_123";
  library::Deployed unnamed;
  // No record yields no pointer.
  EXPECT_EQ(deployed_for_folder(std::nullopt, "dota_123"), nullptr);
  std::optional<library::Deployed> a = in_123, b = unnamed;
  // The result is the address inside the caller's optional, not a copy.
  EXPECT_EQ(deployed_for_folder(a, "dota_123"), &*a);
  EXPECT_EQ(deployed_for_folder(a, "dota_dutch"), nullptr);
  // A record with no folder name is taken to belong to whatever folder is asked about.
  EXPECT_EQ(deployed_for_folder(b, "dota_dutch"), &*b);
}

}  // namespace
}  // namespace zelv::controller

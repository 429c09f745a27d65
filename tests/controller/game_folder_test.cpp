// Setting the game folder from the folder dialog or a search, and opening the game's folders.
#include <gtest/gtest.h>

#include "controller/runtime/controller_state.hpp"
#include "support/fake_shell.hpp"
#include "support/game_fixture.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::controller {
namespace {
namespace fs = std::filesystem;

using test::toast;
// Wraps one value as the single positional argument that the request methods read.
json::Value one(json::Value arg) { return json::Value::array({std::move(arg)}); }

// A game folder with a pak file of another tool's in the gameinfo mount's folder: adopted when the
// folder is set.
class GameFolder : public ::testing::Test {
 protected:
  // The fake pak file is written before start, so it is already in the gameinfo mount's folder
  // when the folder is set. with_game false starts with no game folder known, and the fake shell
  // answers the folder dialogs.
  void SetUp() override {
    test::write_file(f.game() / "dota_123" / "pak02_dir.vpk", "not a real package");
    auto state = library::default_state();
    // The gameinfo mount places packages in dota_123, the folder where the pre-existing pak file
    // was written.
    state.settings.mount = "gameinfo";
    f.start(state, /*with_game=*/false, shell);
  }
  library::State saved() const { return test::saved_state(f.data()); }
  // Copies the status out under the state lock, so the caller does not keep the lock.
  GameStatus status() { return f.ctl->lock_state()->status; }

  test::GameFixture f;
  std::shared_ptr<test::FakeShell> shell = std::make_shared<test::FakeShell>();
};

TEST_F(GameFolder, PickedInstallationFolderBecomesTheGameFolder) {
  // The parent of the game folder is picked; the controller resolves it to the game folder itself
  // before storing it.
  shell->folder = f.game().parent_path();  // the "dota 2 beta" folder

  EXPECT_EQ(f.call("pickGameDir"), (json::Value{{"ok", true}}));
  // Exactly one folder dialog was opened, with this title.
  EXPECT_EQ(shell->folder_dialogs, std::vector<std::string>{"Папка Dota 2 («dota 2 beta»)"});
  EXPECT_EQ(saved().settings.gameDir, f.game().string());
  // The saved migrated flag shows the game's mods were looked at once when the folder was set.
  EXPECT_TRUE(saved().migrated) << "the game's mods were looked at once";
  const GameStatus s = status();
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.gameDir, f.game().string());
  // Setting the folder schedules a pass-through sync that is already due and requests a view.
  const auto deadlines = f.ctl->deadlines.get();
  ASSERT_TRUE(deadlines.sync);
  EXPECT_LE(deadlines.sync->at, f.ctl->now());
  EXPECT_TRUE(deadlines.sync->pass_through);
  EXPECT_TRUE(deadlines.view);
  EXPECT_TRUE(f.toasts().empty());
}

TEST_F(GameFolder, AFolderWithoutTheGameChangesNothing) {
  const fs::path elsewhere = f.data() / "library";
  // A folder outside the game and one deep inside the game folder are both refused.
  for (const auto& picked : {elsewhere, f.game() / "dota" / "maps"}) {
    SCOPED_TRACE(picked.string());
    shell->folder = picked;
    EXPECT_EQ(f.call("pickGameDir"), (json::Value{{"ok", false}}));
  }
  EXPECT_FALSE(saved().settings.gameDir);
  EXPECT_FALSE(saved().migrated);
  EXPECT_FALSE(status().found);
  // A refused folder schedules no sync.
  EXPECT_FALSE(f.ctl->deadlines.get().sync);
  const auto refusal = toast("В этой папке нет Dota 2 (не найден game/dota/gameinfo.gi)", "error");
  EXPECT_EQ(f.toasts(), (std::vector{refusal, refusal}));

  // A cancelled dialog: no toast.
  EXPECT_EQ(f.call("pickGameDir"), (json::Value{{"ok", false}}));
  // The count stays at two, so the cancelled dialog added no toast.
  EXPECT_EQ(f.toasts().size(), 2u);
}

TEST_F(GameFolder, FoundInTheSteamLibraries) {
  // With the fixture's fake Steam simulated, the search finds the game in its libraries, stores
  // it, marks it found and schedules a sync.
  test::SimulatedSteam steam(f.steam());
  EXPECT_EQ(f.call("autoFindGameDir"), (json::Value{{"ok", true}}));
  EXPECT_EQ(saved().settings.gameDir, f.game().string());
  EXPECT_TRUE(status().found);
  EXPECT_TRUE(f.ctl->deadlines.get().sync);
  EXPECT_EQ(f.toasts(), std::vector{toast("Dota 2 найдена: " + f.game().string(), "success")});
}

TEST(GameFolderSearch, NothingFoundAnywhere) {
  test::GameFixture f;
  test::TempDir other;
  // A fake Steam in a separate folder with no game installed, so its libraries give the search
  // nothing.
  test::FakeSteam empty_steam(other.path());  // a Steam whose libraries hold no game
  test::SimulatedSteam steam(empty_steam);
  f.start(library::default_state(), /*with_game=*/false);

  EXPECT_EQ(f.call("autoFindGameDir"), (json::Value{{"ok", false}}));
  // The failure is reported only as an error toast; nothing is stored and the status stays not
  // found.
  EXPECT_EQ(f.toasts(), std::vector{toast("Dota 2 не нашлась ни на одном диске — укажи папку вручную", "error")});
  EXPECT_FALSE(f.ctl->lock_state()->status.found);
  EXPECT_FALSE(test::saved_state(f.data()).settings.gameDir);
}

TEST(OpenDotaFolder, EachKindOpensItsFolderMadeWhenMissing) {
  test::GameFixture f;
  auto shell = std::make_shared<test::FakeShell>();
  test::SimulatedSteam steam(f.steam());
  f.steam().add_user("100", test::localconfig_vdf("-novid"));
  f.steam().add_user("200", test::localconfig_vdf("-novid"));
  // User 100's localconfig has the newer time, so the launch-option check picks that user for the
  // screenshots folder.
  f.steam().set_localconfig_time("100", 1700000000);
  f.steam().set_localconfig_time("200", 1600000000);
  f.start(library::default_state(), true, shell);

  // The screenshots belong to the Steam user the last launch-option check found newest.
  EXPECT_EQ(f.call("openDotaFolder", one("screenshots")), false) << "no check yet";
  // Before this check there is no known user, so the screenshots kind answered false above.
  f.call("recheckLaunch");

  const fs::path beta = f.game().parent_path();
  // Each kind maps to one folder under the game, its parent or the Steam user data; opening it
  // creates the folder when absent.
  const std::pair<const char*, fs::path> kinds[] = {
      {"cfg", f.game() / "dota" / "cfg"},
      {"game", beta},
      {"mods", f.game() / "dota_dutch"},
      {"screenshots", f.steam().dir() / "userdata" / "100" / "760" / "remote" / "570" / "screenshots"},
  };
  for (const auto& [kind, folder] : kinds) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(f.call("openDotaFolder", one(kind)), true);
    ASSERT_FALSE(shell->opened.empty());
    EXPECT_EQ(shell->opened.back(), folder);
    EXPECT_TRUE(fs::is_directory(folder));
  }
  // One open per kind, so nothing else was opened along the way.
  EXPECT_EQ(shell->opened.size(), 4u);

  // An unknown kind, a relative path reaching out of the game, and null are all refused without
  // opening anything.
  for (const json::Value& kind : {json::Value("logs"), json::Value("../cfg"), json::Value(nullptr)})
    EXPECT_EQ(f.call("openDotaFolder", one(kind)), false) << kind;

  // Without a game folder nothing is opened.
  {
    // The guard's scope ends before the calls below, which take the state lock themselves.
    auto st = f.ctl->lock_state();
    st->status.gameDir.reset();
    st->status.found = false;
  }
  EXPECT_EQ(f.call("openDotaFolder", one("cfg")), false);
  // openModFolder answers null either way, so only the unchanged count shows that nothing was
  // opened.
  EXPECT_EQ(f.call("openModFolder"), json::Value());
  EXPECT_EQ(shell->opened.size(), 4u);
}

TEST(OpenModFolder, OpensTheMountFolderOfTheMount) {
  test::GameFixture f;
  auto shell = std::make_shared<test::FakeShell>();
  auto state = library::default_state();
  state.settings.mount = "gameinfo";
  f.start(state, true, shell);
  EXPECT_EQ(f.call("openModFolder"), json::Value());
  // Under the gameinfo mount the mod folder is dota_123, created if it did not exist.
  EXPECT_EQ(shell->opened, std::vector<fs::path>{f.game() / "dota_123"});
  EXPECT_TRUE(fs::is_directory(f.game() / "dota_123"));
}

}  // namespace
}  // namespace zelv::controller

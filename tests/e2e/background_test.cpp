// The running program on its own: edits made in the page reach a fake game after their debounce,
// changes wait while the game runs and are applied when it exits, and a change of the interface
// language reloads the page in that language.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/library/records.hpp"
#include "importer/import_support.hpp"
#include "support/e2e_app.hpp"
#include "support/fake_steam.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {
namespace fs = std::filesystem;

class BackgroundE2e : public ::testing::Test {
 protected:
  // Skips when the end-to-end setup is unavailable. It installs the fake game in the Steam folder
  // and writes a data folder whose interface language is English. It also places a one-file vpk to
  // import.
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
    game_ = steam_.install_game(steam_.dir());
    library::State state = library::default_state();
    state.settings.uiLang = "en";
    state.settings.other_keys["look21"] = true;
    state.settings.mount = "gameinfo";
    state.migrated = true;
    write_data_dir(dir_ / "data", state);
    write_file(dir_ / "src" / "Hat.vpk", single_vpk({"materials/hat.vmt"}, "hat"));
  }
  E2eApp& start() {
    // The game folder and the running marker reach the program through its environment.
    app_ = std::make_unique<E2eApp>(
        ZELV_EXE, dir_ / "data", dir_ / "home",
        E2eApp::Env{{"ZELV_GAME_DIR", game_.string()}, {"ZELV_FAKE_RUNNING", running_marker().string()}});
    EXPECT_EQ(app_->error(), "");
    // The page is ready once window.zelv exists and the document language is en. The returned
    // reference stays valid until app_ is replaced.
    EXPECT_EQ(app_->wait_for("window.zelv && document.documentElement.lang === 'en'"), true);
    return *app_;
  }
  // The marker's existence is what makes the program treat the game as running. Writing it makes
  // the status report running with the change pending, and removing it lets the change be applied.
  fs::path running_marker() const { return dir_ / "dota-running"; }
  // This is where the imported mod lands in the game folder once synced.
  fs::path placed() const { return game_ / "dota_123" / "pak02_dir.vpk"; }
  std::string import_hat(E2eApp& app) {
    const auto answer =
        app.call("importPaths", json::Value::array({json::Value::array({(dir_ / "src" / "Hat.vpk").string()})}));
    EXPECT_EQ(answer["added"].size(), 1u) << answer.dump();
    const auto view = app.call("view");
    // Returns an empty id unless the view holds exactly one mod, so callers assert it is
    // non-empty.
    return view["mods"].size() == 1 ? view["mods"][0]["id"].get<std::string>() : std::string();
  }

  TempDir dir_;
  FakeSteam steam_{dir_ / "machine"};
  fs::path game_;
  std::unique_ptr<E2eApp> app_;
};

TEST_F(BackgroundE2e, EditsInThePageReachTheGameAfterTheirDebounce) {
  auto& app = start();
  ASSERT_EQ(app.error(), "");
  const std::string id = import_hat(app);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for_file(placed(), true)) << app.log();
  // Turning the mod off must remove the placed file after the debounce.
  app.call("toggle", json::Value::array({id, false}));
  EXPECT_TRUE(wait_for_file(placed(), false)) << app.log();
  // The file goes before the sync has recorded its end.
  EXPECT_EQ(app.wait_for("window.zelv.call('view').then(v => !v.status.pending && !v.status.syncing && "
                         "v.status.patched)"),
            true)
      << app.call("view")["status"].dump();
}

TEST_F(BackgroundE2e, ChangesWaitForTheGameToExit) {
  // The marker is written before start, so the game already runs when the program first looks.
  write_file(running_marker(), "1");
  auto& app = start();
  ASSERT_EQ(app.error(), "");
  ASSERT_FALSE(import_hat(app).empty());
  // The game runs: the change waits.
  EXPECT_EQ(app.wait_for("window.zelv.call('view').then(v => v.status.pending && v.status.running)"), true);
  EXPECT_FALSE(fs::exists(placed()));
  // Removing the marker stands for the game exiting, and the waiting change must then be placed.
  fs::remove(running_marker());
  EXPECT_TRUE(wait_for_file(placed(), true)) << app.log();
  EXPECT_EQ(app.wait_for("window.zelv.call('view').then(v => !v.status.pending && !v.status.running)"), true);
}

TEST_F(BackgroundE2e, LanguageChangeReloadsThePage) {
  auto& app = start();
  ASSERT_EQ(app.error(), "");
  // A reload clears this window variable. Its absence in the wait below proves the page was
  // reloaded rather than relabelled in place.
  app.execute("window.__before = 1; return null;");
  const auto answer = app.call("updateSettings", json::Value::array({json::Value{{"uiLang", "ru"}}}));
  // The settings call answers with the stored language.
  EXPECT_EQ(answer["uiLang"], "ru") << answer.dump();
  EXPECT_EQ(app.wait_for("!window.__before && document.documentElement.lang === 'ru' && "
                         "document.querySelector('.brand-sub').textContent === 'моды для Dota 2'"),
            true);
}

}  // namespace
}  // namespace zelv::test

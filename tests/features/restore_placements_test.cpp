// A state.json lost after the program placed things in the game comes back from an older daily
// copy: the next apply and --cleanup-game still take out everything the program put there, and the
// mods imported after the copy are listed again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "controller/game/launch_methods.hpp"
#include "controller/game/sync.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/wiring/startup.hpp"
#include "core/backup/snapshots.hpp"
#include "core/importer/import_path.hpp"
#include "core/library/operations.hpp"
#include "features/cleanup_game.hpp"
#include "i18n/i18n.hpp"
#include "support/game_fixture.hpp"
#include "support/generated_mods.hpp"
#include "support/library_store.hpp"
#include "support/placed_game.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::features {
namespace {
namespace fs = std::filesystem;

struct RestoreCase {
  std::string name;
  std::function<void(library::Settings&)> first;  // the settings of the first placement
  bool copy_before_first_sync = false;            // the day's copy made while the start's sync had not placed yet
  std::function<void(library::Settings&)> later;  // changed after the copy (none: unchanged)
  bool set_launch_option = false;                 // the program writes "-language" after the copy
  bool import_late = false;                       // a mod imported (and switched on) after the copy
};

void gameinfo_mount(library::Settings& s) { s.mount = "gameinfo"; }
void language_mount(std::string lang, library::Settings& s) {
  s.mount = "language";
  s.gameLang = std::move(lang);
}

class RestoredState : public ::testing::Test {
 protected:
  void TearDown() override { i18n::set_lang("ru"); }

  static void sync(test::GameFixture& f) {
    auto action = f.ctl->lock_action();
    ASSERT_TRUE(controller::run_sync(*f.ctl, false, true));
  }

  static void stop(test::GameFixture& f) {
    f.ctl->request_shutdown();
    f.ctl->jobs().join_all();
    f.ctl->flush_host();
    f.ctl.reset();
  }

  // Runs the case; with `sync_after_restore` the restored start applies once before the cleanup.
  void run(const RestoreCase& c, bool sync_after_restore) {
    SCOPED_TRACE(c.name + (sync_after_restore ? ", applied after the restore" : ", cleaned at once"));
    test::GameFixture f(test::game_with_sample_texts());
    test::SimulatedSteam steam(f.steam(), /*running=*/false);
    const fs::path config = f.steam().add_user("1001", test::localconfig_vdf("-novid"));
    // The game's own add-on texts, which the English-text fix copies under the carrier's name.
    test::write_file(f.game() / "dota_addons" / "resource" / "addon_english.txt", "\"lang\"{}");
    const auto game_before = test::tree_of(f.game().parent_path());
    const std::string config_before = test::read_file(config);

    auto state = library::default_state();
    state.settings.uiLang = "ru";
    state.settings.gameDir = f.game().string();
    c.first(state.settings);
    f.start(state);
    {
      auto st = f.ctl->lock_state();
      test::add_generated_mods(st->library, 2, {.units = 1, .archive_bytes = 0, .maps = true});
      library::save_state(st->library);
    }
    const auto now = std::chrono::system_clock::now();
    if (c.copy_before_first_sync) backup::make_daily_copy(f.data(), now);
    sync(f);
    if (!c.copy_before_first_sync) backup::make_daily_copy(f.data(), now);

    std::string late_id;
    if (c.import_late) {
      const fs::path source = f.data().parent_path() / "late";
      test::VpkBuilder().add("materials/late/thing.vmat_c", "late mod").write(source, "late");
      auto imported = importer::import_path(source / "late_dir.vpk", f.data() / "library", {});
      ASSERT_TRUE(imported) << imported.error().text;
      ASSERT_EQ(imported->mods.size(), 1u);
      late_id = imported->mods[0].id;
      // Folders that are not whole mods: an import cut off before its paths.json, and one with
      // no package at all.
      fs::copy(f.data() / "library" / late_id, f.data() / "library" / "m_cut_off");
      fs::remove(f.data() / "library" / "m_cut_off" / "paths.json");
      test::write_file(f.data() / "library" / "m_no_units" / "paths.json", "[]");
      auto st = f.ctl->lock_state();
      (void)library::add_mods(st->library, std::move(imported->mods));
    }
    if (c.later) {
      auto st = f.ctl->lock_state();
      c.later(st->library.state.settings);
      library::save_state(st->library);
    }
    if (c.later || c.import_late) sync(f);
    if (c.set_launch_option) {
      ASSERT_EQ(controller::set_launch_option(*f.ctl, false, true)["ok"], true);
      ASSERT_NE(test::read_file(config), config_before);
    }
    ASSERT_NE(test::tree_of(f.game().parent_path()), game_before);

    // The state is lost; the start takes the day's copy.
    test::write_file(f.data() / "state.json", "{\"mods\": ");
    stop(f);
    f.resume();
    {
      auto st = f.ctl->lock_state();
      const auto& lib = st->library;
      ASSERT_TRUE(lib.recovery && lib.recovery->day);
      if (c.import_late) {
        const library::ModRec* late = lib.state.mods.find(late_id);
        ASSERT_NE(late, nullptr);
        EXPECT_TRUE(late->name.ends_with(" (восстановлен)")) << late->name;
        EXPECT_EQ(lib.state.order.back(), late_id);
        for (const auto& p : lib.state.profiles)
          EXPECT_EQ(std::count(p.enabled.begin(), p.enabled.end(), late_id), 0) << p.id;
        EXPECT_EQ(lib.recovery->recovered_mods, 1u);
        for (const char* id : {"m_cut_off", "m_no_units"}) {
          EXPECT_FALSE(lib.state.mods.contains(id)) << id;
          EXPECT_TRUE(fs::exists(lib.library_dir / id)) << id;
        }
      } else {
        EXPECT_EQ(lib.recovery->recovered_mods, 0u);
      }
    }
    if (sync_after_restore) sync(f);

    const CleanupGameOutcome outcome = cleanup_game(*f.ctl);
    EXPECT_TRUE(outcome.ok()) << testing::PrintToString(outcome.failures);
    EXPECT_EQ(test::tree_of(f.game().parent_path()), game_before);
    EXPECT_EQ(test::read_file(config), config_before);
  }
};

TEST_F(RestoredState, TheCleanupStillTakesOutWhatTheProgramPlacedAfterTheCopy) {
  const std::vector<RestoreCase> cases{
      {"the mount switched to the language after the copy", gameinfo_mount, false,
       [](library::Settings& s) { language_mount("english", s); }, true, false},
      {"the game language switched after the copy", [](library::Settings& s) { language_mount("russian", s); }, false,
       [](library::Settings& s) { language_mount("english", s); }, true, false},
      {"add-on texts first placed by the start that made the copy",
       [](library::Settings& s) { language_mount("english", s); }, true, nullptr, false, false},
      {"the mods folder renamed after the copy", gameinfo_mount, false,
       [](library::Settings& s) { s.modFolder = "dota_mine"; }, false, false},
      {"a mod imported after the copy", gameinfo_mount, false, nullptr, false, true},
  };
  for (const RestoreCase& c : cases)
    for (bool sync_after_restore : {false, true}) run(c, sync_after_restore);
}

// The page's notice of the restore counts the mods that came back, in the page's language.
TEST_F(RestoredState, TheNoticeCountsTheModsThatCameBack) {
  library::StateRecovery recovery{"/data/state.json", fs::path("/data/state.json.broken-1"), "2026-01-02"};
  const std::string without = controller::state_notice_text(recovery);
  struct Count {
    std::size_t n;
    std::string ru, en;
  };
  for (const Count& c : std::vector<Count>{
           {1, "1 мод", "1 mod"}, {3, "3 мода", "3 mods"}, {11, "11 модов", "11 mods"}, {21, "21 мод", "21 mods"}}) {
    recovery.recovered_mods = c.n;
    i18n::set_lang("ru");
    const std::string ru = controller::state_notice_text(recovery);
    EXPECT_TRUE(ru.starts_with(without));
    EXPECT_NE(ru.find(": " + c.ru + "."), std::string::npos) << ru;
    i18n::set_lang("en");
    const std::string en = controller::state_notice_text(recovery);
    EXPECT_NE(en.find(": " + c.en + "."), std::string::npos) << en;
  }
}

}  // namespace
}  // namespace zelv::features

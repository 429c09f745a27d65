// The tray over a recording port: the menu and tooltip follow the views only when what they show
// changed, and each menu action does its work, then forces the next view to rebuild the menu.
#include <gtest/gtest.h>

#include <mutex>

#include "app/tray.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/wiring/method_table.hpp"
#include "controller/tools/window_methods.hpp"
#include "core/library/records.hpp"
#include "i18n/i18n.hpp"
#include "support/fake_shell.hpp"
#include "support/game_fixture.hpp"
#include "support/library_store.hpp"

namespace zelv::app {
namespace {

// Each set_menu and set_tooltip call is appended in order, so a test counts rebuilds by the sizes
// of the two vectors. The mutex lets calls from any thread append without racing.
class RecordingTray : public TrayPort {
 public:
  void set_menu(std::vector<TrayItem> menu) override {
    std::lock_guard lock(mutex);
    menus.push_back(std::move(menu));
  }
  void set_tooltip(std::string text) override {
    std::lock_guard lock(mutex);
    tooltips.push_back(std::move(text));
  }
  std::mutex mutex;
  std::vector<std::vector<TrayItem>> menus;
  std::vector<std::string> tooltips;
};

// Show and quit calls are counted atomically. Every other window request is accepted and dropped.
class RecordingWindow : public WindowPort {
 public:
  void show() override { ++shows; }
  void command(std::string_view) override {}
  void emit_text(std::string_view, std::string) override {}
  void quit() override { ++quits; }
  void set_theme(std::string_view) override {}
  void reload_page() override {}
  std::atomic<int> shows = 0, quits = 0;
};

// Builds the smallest view that reports the game found and connected, with the enabled count as
// its only variable part. For example, found_view(2) puts 2 in totals.enabled, which changes the
// status row and so the tray key.
json::Value found_view(int enabled) {
  return json::Value::parse(R"({"status":{"found":true,"connected":true,"modFolder":"/m"},"profiles":[],)"
                            R"("totals":{"enabled":)" +
                            std::to_string(enabled) + "}}");
}

// The expected counts are cumulative. The menu and tooltip vectors grow together, and only when
// refresh_tray computes a key different from the one stored in app.state.tray_key.
TEST(Tray, RebuiltOnlyWhenWhatItShowsChanged) {
  i18n::set_lang("ru");
  App app;
  // With no tray port set, refresh_tray stores no key, as the empty tray_key below proves.
  refresh_tray(app, found_view(1));  // no icon: nothing to do, nothing stored
  EXPECT_EQ(app.state.tray_key, "");
  auto tray = std::make_shared<RecordingTray>();
  app.tray.set(tray);
  struct Step {
    std::string what;
    std::function<void()> act;
    std::size_t menus;
  };
  // Expected counts 1, 1, 2, 3, 4. A repeated view adds nothing, and a new enabled count adds one
  // build. An emptied key forces a build even for an unchanged view, and the language is part of
  // the key.
  const Step steps[] = {
      {"the first view", [&] { refresh_tray(app, found_view(1)); }, 1},
      {"the same view", [&] { refresh_tray(app, found_view(1)); }, 1},
      {"another mod count", [&] { refresh_tray(app, found_view(2)); }, 2},
      {"the same view after the key was emptied",
       [&] {
         // Emptying the stored key makes the next refresh rebuild. The tray actions below are
         // expected to leave it empty for the same reason.
         app.state.tray_key.clear();
         refresh_tray(app, found_view(2));
       },
       3},
      {"the language changed",
       [&] {
         i18n::set_lang("en");
         refresh_tray(app, found_view(2));
       },
       4},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(tray->menus.size(), s.menus) << s.what;
    EXPECT_EQ(tray->tooltips.size(), s.menus) << s.what;
  }
  // Puts back the ru language that the other tests set before they start.
  i18n::set_lang("ru");
  // The first tooltip was built under ru with one enabled mod. menus[1] is the second build, for
  // two enabled mods, and its item 1 is the status row.
  EXPECT_EQ(tray->tooltips[0], "Zelvora — Моды подключены · 1 вкл.");
  EXPECT_EQ(tray->menus[1][1].label, "Моды подключены · 2 вкл.");
}

TEST(Tray, ViewTextKeepsOnlyWhatTheTrayReads) {
  i18n::set_lang("ru");
  const std::string text =
      R"({"version":"2.2.2","mods":[{"id":"a","name":"A","status":{"found":false}}],"profiles":[{"id":"p","name":"P","count":1}],)"
      R"("activeProfile":"p","settings":{"autoRepair":true},"status":{"found":true,"connected":true,"modFolder":null},)"
      R"("update":{"status":"ready","version":"3.0.0"},"totals":{"mods":1,"enabled":1}})";
  // Only the members the tray reads are kept, in their order in the source text: version and mods
  // are dropped.
  const json::Value kept = tray_view_members(text);
  std::vector<std::string> keys;
  for (const auto& [k, v] : kept.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"profiles", "activeProfile", "settings", "status", "update", "totals"}));
  const json::Value full = json::Value::parse(text);
  // Equal keys show that dropping the other members changes nothing the tray shows.
  EXPECT_EQ(tray_key(kept, "ru"), tray_key(full, "ru"));
  // Text that does not parse gives a null value rather than throwing.
  EXPECT_TRUE(tray_view_members("{broken").is_null());

  App app;
  auto tray = std::make_shared<RecordingTray>();
  app.tray.set(tray);
  // Goes from raw view text to a built menu and tooltip in one call.
  refresh_tray_text(app, text);
  ASSERT_EQ(tray->menus.size(), 1u);
  // Twelve items: the ten of a plain menu plus the update item and its separator, because
  // update.status is ready.
  EXPECT_EQ(tray->menus[0].size(), 12u);  // with the update item and its separator
  EXPECT_EQ(tray->menus[0][9].label, "Установить обновление 3.0.0");
  // A text that is not JSON reads as a view without members.
  refresh_tray_text(app, "{broken");
  // The broken text gives a view with no status member, which reads as the game not found. Because
  // that key differs from the last one, the tooltip was rebuilt.
  EXPECT_EQ(tray->tooltips.back(), "Zelvora — Dota 2 не найдена");
}

// Starts a game fixture whose library has a second profile p2 and hands its controller to the app.
// It then builds a dispatcher from the full method table plus the window methods bound to the fake
// shell, so tray_action reaches real controller methods.
class TrayActions : public ::testing::Test {
 protected:
  void SetUp() override {
    library::State state = library::default_state();
    state.profiles.push_back({"p2", "Second", {}, false, json::Value::object()});
    fx_.start(state);
    app_.state.controller.set(fx_.ctl);
    app_.window = window_;
    auto table = controller::build_method_table();
    controller::register_window_methods(table, shell_);
    // The dispatcher's controller getter returns the fixture's controller on every call.
    app_.dispatcher = std::make_shared<const controller::Dispatcher>(std::move(table), [ctl = fx_.ctl] { return ctl; });
  }
  // Both helpers read the library state under the controller's state lock.
  bool auto_repair() { return fx_.ctl->lock_state()->library.state.settings.autoRepair; }
  std::string active() { return fx_.ctl->lock_state()->library.state.activeProfile; }

  test::GameFixture fx_;
  App app_;
  std::shared_ptr<RecordingWindow> window_ = std::make_shared<RecordingWindow>();
  std::shared_ptr<test::FakeShell> shell_ = std::make_shared<test::FakeShell>();
};

// The cases share one fixture and run in order, so each check depends on the earlier ones.
// autoRepair is toggled twice and ends at its start value, and profile:nobody leaves p2 active.
// "Open" with a capital letter does not act as open, so shows stays at 1.
TEST_F(TrayActions, EachActionDoesItsWorkAndForcesARebuild) {
  const bool repair = auto_repair();
  struct Case {
    std::string id;
    std::function<bool()> done;
  };
  const Case cases[] = {
      {"open", [&] { return window_->shows == 1 && window_->quits == 0; }},
      {"autoRepair", [&] { return auto_repair() == !repair; }},
      {"autoRepair", [&] { return auto_repair() == repair; }},
      {"profile:p2", [&] { return active() == "p2"; }},
      {"profile:nobody", [&] { return active() == "p2"; }},
      {"openMods", [&] { return shell_->opened.size() == 1; }},
      // Nothing downloaded: the program keeps running.
      {"update", [&] { return !app_.state.quitting && window_->quits == 0; }},
      {"Open", [&] { return window_->shows == 1 && !app_.state.quitting; }},
      {"quit", [&] { return app_.state.quitting && window_->quits == 1; }},
  };
  // Before each action the key is made non-empty and any pending view deadline is cleared. After
  // it, an empty key and a scheduled view together show the forced rebuild.
  for (const Case& c : cases) {
    {
      std::lock_guard lock(app_.state.tray_mutex);
      app_.state.tray_key = "built";
    }
    fx_.ctl->deadlines.lock()->view.reset();
    tray_action(app_, c.id);
    EXPECT_TRUE(c.done()) << c.id;
    EXPECT_EQ(app_.state.tray_key, "") << c.id;
    EXPECT_TRUE(fx_.ctl->deadlines.lock()->view.has_value()) << c.id;
  }
  // The game's mods folder, made for the opening.
  ASSERT_EQ(shell_->opened.size(), 1u);
  // The opened path lies under the game folder and exists as a directory, so openMods created the
  // folder before opening it.
  EXPECT_TRUE(shell_->opened[0].string().starts_with(fx_.game().string() + "/")) << shell_->opened[0];
  EXPECT_TRUE(std::filesystem::is_directory(shell_->opened[0]));
}

// A launch refused because the game runs still posts a toast and schedules a view refresh.
TEST_F(TrayActions, LaunchRefusedWhileTheGameRunsSaysSo) {
  fx_.set_running(true);
  // Marks the game running in the fixture and in the controller's status alike.
  fx_.ctl->lock_state()->status.running = true;
  tray_action(app_, "launch");
  EXPECT_FALSE(fx_.toasts().empty());
  EXPECT_TRUE(fx_.ctl->deadlines.lock()->view.has_value());
}

// hide_on_close returns true only with a controller, a shown tray icon, closeToTray on, and no
// quit under way.
TEST_F(TrayActions, CloseHidesOnlyWhenATrayIconCanBringTheWindowBackAndExplainsItOnce) {
  using Notes = std::vector<std::pair<std::string, std::string>>;
  const Notes hint = {
      {"Zelvora работает в трее", "Значок возле часов: открыть программу, запустить Dota, сменить профиль или выйти."}};
  auto settings = [&](bool close_to_tray, bool notifications) {
    fx_.ctl->lock_state()->library.state.settings.closeToTray = close_to_tray;
    fx_.ctl->notifications = notifications;
  };
  auto hint_shown = [&] { return fx_.ctl->lock_state()->library.state.trayHintShown; };
  // The host is flushed first so that queued notifications show up in its list.
  auto notes = [&] {
    fx_.ctl->flush_host();
    return fx_.host->notifications();
  };

  // This App has no controller set, so even with the icon shown the window closes.
  App early;
  early.tray_shown = true;
  EXPECT_FALSE(hide_on_close(early)) << "no controller yet: the window closes";
  settings(true, true);
  EXPECT_FALSE(hide_on_close(app_)) << "no tray icon: the window closes";
  app_.tray_shown = true;
  settings(false, true);
  EXPECT_FALSE(hide_on_close(app_)) << "closing to the tray is off";
  EXPECT_FALSE(hint_shown());
  EXPECT_TRUE(notes().empty());

  settings(true, true);
  // The first hiding sets trayHintShown, saves it to disk, and sends the hint. A second close
  // leaves the host's list holding that one hint.
  EXPECT_TRUE(hide_on_close(app_));
  EXPECT_TRUE(hint_shown());
  EXPECT_TRUE(test::saved_state(fx_.data()).trayHintShown);
  EXPECT_EQ(notes(), hint);
  EXPECT_TRUE(hide_on_close(app_));
  EXPECT_EQ(notes(), hint) << "shown once";

  // With notifications off the first close still uses up the hint.
  fx_.ctl->lock_state()->library.state.trayHintShown = false;
  // With notifications off the flag is still set. So after notifications come back on, no second
  // hint is sent and the list still holds only the earlier one.
  settings(true, false);
  EXPECT_TRUE(hide_on_close(app_));
  EXPECT_TRUE(hint_shown());
  settings(true, true);
  EXPECT_TRUE(hide_on_close(app_));
  EXPECT_EQ(notes(), hint);

  // A quit under way closes the window whatever the other settings say.
  app_.state.quitting = true;
  EXPECT_FALSE(hide_on_close(app_)) << "quitting: the window closes";
}

}  // namespace
}  // namespace zelv::app

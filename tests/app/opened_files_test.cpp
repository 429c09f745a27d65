// Opened files: held back until the page and the game folder are ready, then a backup offered for
// restore, the game's own files refused, the rest imported.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "app/app.hpp"
#include "app/file_args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "support/game_fixture.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::app {
namespace {

// The window records how often it is shown and which commands it receives. All other calls do
// nothing.
class CommandWindow : public WindowPort {
 public:
  void show() override { ++shows; }
  void command(std::string_view w) override { commands.emplace_back(w); }
  void emit_text(std::string_view, std::string) override {}
  void quit() override {}
  void set_theme(std::string_view) override {}
  void reload_page() override {}
  int shows = 0;
  std::vector<std::string> commands;
};

// Backups (in any case) and paths listed as the game's own files are dropped, so both `/g/pak.vpk`
// entries go. The other paths keep their order; `.zip` counts as a mod.
TEST(OpenedFiles, ModPaths) {
  EXPECT_EQ(mod_paths({"/a/x.vpk", "/b/y.ZELVBAK", "/g/pak.vpk", "/c/z.zip", "/g/pak.vpk"}, {"/g/pak.vpk"}),
            (std::vector<std::string>{"/a/x.vpk", "/c/z.zip"}));
  EXPECT_EQ(mod_paths({}, {}), std::vector<std::string>{});
}

class OpenPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    fx_.start({});
    window_ = std::make_shared<CommandWindow>();
    app_.window = window_;
    // The mod is built beside the data folder, so it is neither a game file nor a library file.
    mod_ = test::VpkBuilder().add("materials/a.vmt", "a").write(fx_.data().parent_path() / "in", "mine");
  }
  std::vector<json::Value> navigations() {
    // Flushing first makes events still queued by the controller visible to the fake host.
    fx_.ctl->flush_host();
    return fx_.host->payloads("navigate");
  }
  // These are the three conditions `open_paths` waits for before it routes anything.
  void make_ready() {
    app_.state.controller.set(fx_.ctl);
    app_.state.ui_ready = true;
    app_.game_resolved = true;
  }

  test::GameFixture fx_;
  App app_;
  std::shared_ptr<CommandWindow> window_;
  std::filesystem::path mod_;
};

// Each path opened before all three conditions hold is queued in arrival order, and nothing is
// navigated. Here `game_resolved` is never set directly.
TEST_F(OpenPaths, WaitsForTheControllerThePageAndTheGameFolder) {
  struct Step {
    std::string what;
    std::function<void(App&)> change;
  };
  open_paths(app_, {"/x/one.vpk"});
  app_.state.controller.set(fx_.ctl);
  open_paths(app_, {"/x/two.vpk"});
  app_.state.ui_ready = true;
  open_paths(app_, {"/x/three.vpk"});
  EXPECT_EQ(app_.state.pending_open, (std::vector<std::string>{"/x/one.vpk", "/x/two.vpk", "/x/three.vpk"}));
  EXPECT_TRUE(navigations().empty());
  // The start-up worker's first search routes them.
  app_.state.pending_open = {fx_.game().string() + "/dota/pak01_dir.vpk"};
  game_folder_resolved(app_);
  EXPECT_TRUE(app_.state.pending_open.empty());
  EXPECT_EQ(fx_.toasts().size(), 1u);
}

// Only the first backup is offered for restore. Game files are refused with one toast for the
// whole batch, even when a path differs from the game folder only in case. The refusal comes
// before any navigation, and the restore offer comes after the mods page.
TEST_F(OpenPaths, Routing) {
  make_ready();
  const std::string game_file = fx_.game().string() + "/dota/pak01_dir.vpk";
  const std::string game_file_case = fx_.game().string() + "/DOTA/x.vpk";
  struct Case {
    std::string what;
    std::vector<std::string> paths;
    std::vector<json::Value> navigate;
    bool game_toast;
  };
  const json::Value mods = {{"page", "mods"}};
  const std::vector<Case> cases = {
      {"a backup is offered for restore, the first only",
       {"/b/One.ZELVBAK", "/b/two.zelvbak"},
       {{{"page", "settings"}, {"action", "restore:/b/One.ZELVBAK"}}},
       false},
      {"the game's files are refused once", {game_file, game_file_case}, {}, true},
      {"a mod is imported", {mod_.string()}, {mods}, false},
      {"all three at once: the restore offer comes last",
       {game_file, mod_.string(), "/b/x.zelvbak"},
       {mods, {{"page", "settings"}, {"action", "restore:/b/x.zelvbak"}}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the host makes each case's events stand on their own.
    fx_.host->clear();
    open_paths(app_, c.paths);
    EXPECT_EQ(navigations(), c.navigate);
    const auto events = fx_.host->events();
    const auto refusal = std::find_if(events.begin(), events.end(), [](const test::FakeHost::Event& e) {
      return e.name == "toast" && e.payload["text"] == "Это файл самой Dota — его не нужно добавлять как мод" &&
             e.payload["kind"] == "info";
    });
    EXPECT_EQ(refusal != events.end(), c.game_toast);
    const auto first_navigation =
        std::find_if(events.begin(), events.end(), [](const test::FakeHost::Event& e) { return e.name == "navigate"; });
    // With no navigation `first_navigation` is the end iterator, so the order check still passes
    // when there is only a refusal.
    if (refusal != events.end()) {
      EXPECT_TRUE(refusal < first_navigation) << "the refusal comes before any navigation";
    }
  }
  // The import runs on a thread of its own and ends with the mod in the library.
  EXPECT_TRUE(fx_.host->wait_until([](const auto& events) {
    return std::any_of(events.begin(), events.end(),
                       [](const auto& e) { return e.name == "toast" && e.payload["kind"] == "success"; });
  }));
}

// The start-up worker's first search ends while a second start hands a file over: the file is
// routed at once or taken from the list, never left in it.
TEST_F(OpenPaths, AFileArrivingAsTheLastWaitEndsIsNeverLeftQueued) {
  // Each round releases `open_paths` and `game_folder_resolved` together. The backup must be
  // routed exactly once per round. The navigations add up across rounds because all rounds share
  // the fixture's controller, so 1000 rounds must give exactly 1000 navigations.
  constexpr int kRounds = 1000;
  for (int round = 0; round < kRounds; ++round) {
    App app;
    app.state.controller.set(fx_.ctl);
    app.state.ui_ready = true;
    // The latch makes the two threads start their calls at the same moment, which is what makes
    // the race likely.
    std::latch start(2);
    std::thread open([&] {
      start.arrive_and_wait();
      open_paths(app, {"/b/x.zelvbak"});
    });
    std::thread resolve([&] {
      start.arrive_and_wait();
      game_folder_resolved(app);
    });
    open.join();
    resolve.join();
    ASSERT_TRUE(app.state.pending_open.empty()) << "round " << round;
  }
  EXPECT_EQ(navigations().size(), std::size_t{kRounds});
}

// `rendererReady` shows the window, marks it shown and drains the pending list. A second call
// still answers true but does not show the window again.
TEST_F(OpenPaths, RendererReadyShowsTheWindowAndHandsOverOnce) {
  controller::MethodTable table;
  register_app_methods(table, app_);
  controller::Dispatcher d(std::move(table), [this] { return fx_.ctl; });
  app_.state.controller.set(fx_.ctl);
  app_.game_resolved = true;
  app_.state.pending_open = {"/b/x.zelvbak"};
  EXPECT_EQ(d.dispatch("rendererReady", json::Value::array()).value(), true);
  EXPECT_EQ(window_->shows, 1);
  EXPECT_TRUE(app_.state.window_shown);
  EXPECT_TRUE(app_.state.pending_open.empty());
  EXPECT_TRUE(fx_.host->wait_until([](const auto& events) {
    return std::any_of(events.begin(), events.end(), [](const auto& e) { return e.name == "navigate"; });
  }));
  EXPECT_EQ(d.dispatch("rendererReady", json::Value::array()).value(), true);
  EXPECT_EQ(window_->shows, 1) << "shown once";

  // `win` forwards its first argument as is, even an unknown word like `other`. A call without
  // arguments sends no command.
  for (const char* what : {"minimize", "maximize", "close", "other"})
    (void)d.dispatch("win", json::Value::array({what}));
  (void)d.dispatch("win", json::Value::array());
  EXPECT_EQ(window_->commands, (std::vector<std::string>{"minimize", "maximize", "close", "other"}));
}

// With a hidden start, `rendererReady` leaves the window hidden; only a second start shows it.
TEST_F(OpenPaths, HiddenStartStaysHidden) {
  controller::MethodTable table;
  register_app_methods(table, app_);
  controller::Dispatcher d(std::move(table), [this] { return fx_.ctl; });
  app_.state.hidden = true;
  (void)d.dispatch("rendererReady", json::Value::array());
  EXPECT_EQ(window_->shows, 0);
  on_second_instance(app_, {"zelvora"});
  EXPECT_EQ(window_->shows, 1) << "a second start shows it";
}

}  // namespace
}  // namespace zelv::app

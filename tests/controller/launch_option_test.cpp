#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "core/steamconfig/vdf_spans.hpp"
#include "controller/game/launch_methods.hpp"
#include "fixture.hpp"
#include "support/fake_steam.hpp"
#include "support/library_store.hpp"

namespace zelv::controller {
namespace {
namespace fs = std::filesystem;
using test::localconfig_vdf;

// The launch-option methods through the dispatcher, with Steam and the game simulated by marker
// files: no real Steam is ever looked at, stopped or started.
class LaunchMethods : public ::testing::Test {
 protected:
  test::TempDir tmp;
  test::IsolatedSteamEnv env{tmp / "home"};
  fs::path game_marker = tmp / "dota-running";
  test::ScopedEnv game_var{"ZELV_FAKE_RUNNING", game_marker.string()};
  test::FakeSteam steam{tmp / "disk"};
  test::ControllerFixture f;
  Dispatcher d{build_method_table(), [this] { return f.ctl; }};

  json::Value call(std::string_view method, json::Value args = json::Value::array()) {
    auto answer = d.api_task(method, std::move(args));
    EXPECT_TRUE(answer.has_value()) << method;
    return answer ? *answer : json::Value();
  }
  std::string options_of(std::string_view user) {
    return steamconfig::read_launch_options(test::read_file(steam.localconfig_path(user)));
  }
  // "kind: text" of every toast so far.
  std::vector<std::string> toasts() {
    f.ctl->flush_host();
    std::vector<std::string> out;
    for (const auto& t : f.host->payloads("toast"))
      out.push_back(t["kind"].get<std::string>() + ": " + t["text"].get<std::string>());
    return out;
  }
  // Each "tasks" event as "title | detail" of its tasks ("-" for an empty list).
  std::vector<std::string> task_events() {
    f.ctl->flush_host();
    std::vector<std::string> out;
    for (const auto& list : f.host->payloads("tasks")) {
      std::string line;
      for (const auto& t : list) line += t["title"].get<std::string>() + " | " + t.value("detail", std::string()) + ";";
      out.push_back(line.empty() ? "-" : line);
    }
    return out;
  }
  StateRecord snapshot() {
    auto st = f.ctl->lock_state();
    return *st;
  }
};

TEST_F(LaunchMethods, RecheckStoresTheCheckAndDecidesTheLanguageMountsConnection) {
  EXPECT_FALSE(snapshot().status.launch);

  // No Steam: an empty list and a failed check.
  EXPECT_EQ(json::dump_compact(call("recheckLaunch")),
            R"({"ok":false,"given":null,"required":"-language dutch","current":""})");
  StateRecord s = snapshot();
  EXPECT_TRUE(s.status.launchOptions.empty());
  EXPECT_FALSE(s.upkeep.steam_dir);
  EXPECT_GT(s.upkeep.launch_checked_at_ms, 0);
  EXPECT_FALSE(s.status.connected);
  EXPECT_EQ(s.status.mount, "language");
  EXPECT_TRUE(f.ctl->deadlines.get().view);

  // Two users: the newest decides, the one without the game's settings is listed too.
  test::SimulatedSteam sim(steam);
  steam.add_user("100", localconfig_vdf("-novid -LANGUAGE Dutch"));
  steam.add_user("200", localconfig_vdf(std::nullopt, false));
  steam.set_localconfig_time("100", 1700000000);
  steam.set_localconfig_time("200", 1600000000);
  EXPECT_EQ(json::dump_compact(call("recheckLaunch")),
            R"({"ok":true,"given":"dutch","required":"-language dutch","current":"-novid -LANGUAGE Dutch"})");
  s = snapshot();
  EXPECT_EQ(s.status.launchOptions.size(), 2u);
  EXPECT_EQ(s.upkeep.steam_dir, steam.dir());
  EXPECT_TRUE(s.status.connected);

  // Another game language needs another option.
  f.ctl->lock_state()->library.state.settings.gameLang = "russian";
  EXPECT_EQ(call("recheckLaunch")["required"], "-language russian");
  EXPECT_FALSE(snapshot().status.connected);
  EXPECT_FALSE(sim.running());  // a check never starts Steam
}

TEST_F(LaunchMethods, SetAndRemoveWithSteamClosed) {
  test::SimulatedSteam sim(steam);
  steam.add_user("100", localconfig_vdf("-novid"));

  EXPECT_EQ(
      json::dump_compact(call("setLaunchOption")),
      R"({"ok":true,"results":[{"user":"100","before":"-novid","after":"-language dutch -novid","changed":true}],)"
      R"("restarted":false})");
  EXPECT_EQ(options_of("100"), "-language dutch -novid");
  EXPECT_FALSE(sim.running());  // Steam was closed: not started
  EXPECT_TRUE(test::saved_state(f.dir.path()).launchSetByUs);
  StateRecord s = snapshot();
  ASSERT_TRUE(s.status.launch);
  EXPECT_TRUE(s.status.launch->ok);
  EXPECT_TRUE(s.status.connected);
  EXPECT_FALSE(s.upkeep.launch_change_running);
  EXPECT_TRUE(f.ctl->deadlines.get().view);
  // The old file is kept in the data folder before the edit.
  std::vector<std::string> copies;
  for (const auto& e : fs::directory_iterator(f.dir / "steam-backup")) copies.push_back(e.path().filename().string());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].starts_with("100-localconfig-")) << copies[0];
  EXPECT_EQ(task_events(), (std::vector<std::string>{"Прописываю параметр запуска в Steam | ;", "-"}));
  EXPECT_EQ(toasts(), std::vector<std::string>{"success: Готово: в Steam стоит «-language dutch»"});

  // Any truthy first argument removes the option and clears the flag.
  EXPECT_EQ(call("setLaunchOption", json::Value::array({1}))["ok"], true);
  EXPECT_EQ(options_of("100"), "-novid");
  EXPECT_FALSE(test::saved_state(f.dir.path()).launchSetByUs);
  EXPECT_FALSE(snapshot().status.connected);
  EXPECT_EQ(toasts().back(), "success: Параметр -language убран из Steam");

  // The launch action's quiet call shows no success toast.
  const std::size_t shown = toasts().size();
  EXPECT_EQ(controller::set_launch_option(*f.ctl, false, /*quiet=*/true)["ok"], true);
  EXPECT_EQ(options_of("100"), "-language dutch -novid");
  EXPECT_EQ(toasts().size(), shown);
}

TEST_F(LaunchMethods, RunningSteamIsAskedToExitWaitedForAndStartedAgain) {
  test::SimulatedSteam sim(steam, /*running=*/true);
  test::write_file(sim.marker(), "running before");
  steam.add_user("100", localconfig_vdf("-language russian -high"));

  const json::Value answer = call("setLaunchOption", json::Value::array({false}));
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["restarted"], true);
  EXPECT_EQ(options_of("100"), "-language dutch -high");
  // The marker went away (Steam exited) and was written again by the start.
  EXPECT_EQ(test::read_file(sim.marker()), "1");
  EXPECT_EQ(task_events(), (std::vector<std::string>{
                               "Прописываю параметр запуска в Steam | ;",
                               "Прописываю параметр запуска в Steam | Закрываю Steam на пару секунд…;",
                               "Прописываю параметр запуска в Steam | Запускаю Steam…;",
                               "-",
                           }));
  EXPECT_TRUE(snapshot().status.connected);
}

TEST_F(LaunchMethods, Refusals) {
  // No Steam folder.
  EXPECT_EQ(json::dump_compact(call("setLaunchOption")), R"({"ok":false})");

  // Steam without any user's settings: a task ran, nothing stored.
  test::SimulatedSteam sim(steam);
  EXPECT_EQ(json::dump_compact(call("setLaunchOption")), R"({"ok":false})");
  EXPECT_EQ(task_events(), (std::vector<std::string>{"Прописываю параметр запуска в Steam | ;", "-"}));

  // The game runs: refused before anything starts.
  steam.add_user("100", localconfig_vdf("-novid"));
  const std::string before = test::read_file(steam.localconfig_path("100"));
  test::write_file(game_marker, "");
  EXPECT_EQ(json::dump_compact(call("setLaunchOption", json::Value::array({true}))), R"({"ok":false})");
  EXPECT_EQ(test::read_file(steam.localconfig_path("100")), before);
  EXPECT_EQ(task_events().size(), 2u);

  EXPECT_EQ(toasts(), (std::vector<std::string>{
                          "error: Steam не найден",
                          "error: Не нашёл настроек Steam с Dota 2 — запусти Dota хотя бы раз через Steam.",
                          "error: Сначала закрой Dota",
                      }));
  const StateRecord s = snapshot();
  EXPECT_FALSE(s.upkeep.launch_change_running);
  EXPECT_FALSE(s.library.state.launchSetByUs);
  EXPECT_FALSE(fs::exists(f.dir / "state.json"));
}

TEST_F(LaunchMethods, SecondChangeWhileOneWaitsForSteamIsRefusedAtOnce) {
  test::SimulatedSteam sim(steam, /*running=*/true);
  steam.add_user("100", localconfig_vdf("-novid"));

  // The first change is held in its wait for Steam until the test lets it go on.
  std::promise<void> waiting, go_on;
  std::shared_future<void> released = go_on.get_future().share();
  bool first_sleep = true;
  features::LaunchChangeHooks machine;
  machine.sleep_ms = [&](int ms) {
    if (std::exchange(first_sleep, false)) {
      waiting.set_value();
      released.wait();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  json::Value first;
  std::thread worker([&] { first = controller::set_launch_option(*f.ctl, false, false, machine); });
  if (waiting.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    go_on.set_value();
    worker.join();
    FAIL() << "the first change never waited for Steam: " << first;
  }

  EXPECT_EQ(json::dump_compact(call("setLaunchOption")), R"({"ok":false})");
  EXPECT_TRUE(snapshot().upkeep.launch_change_running);
  EXPECT_TRUE(toasts().empty());
  std::set<std::string> task_ids;
  f.ctl->flush_host();
  for (const auto& list : f.host->payloads("tasks"))
    for (const auto& t : list) task_ids.insert(t["id"].get<std::string>());
  EXPECT_EQ(task_ids.size(), 1u);

  go_on.set_value();
  worker.join();
  EXPECT_EQ(first["ok"], true);
  EXPECT_EQ(first["restarted"], true);
  EXPECT_EQ(options_of("100"), "-language dutch -novid");
  EXPECT_FALSE(snapshot().upkeep.launch_change_running);
}

}  // namespace
}  // namespace zelv::controller

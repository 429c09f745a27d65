/*
 * Tests how the game's language launch option is read from each Steam user's settings, judged
 * against the chosen game language and changed on disk. The read side is covered by
 * `read_user_launch_options`, `newest_launch_options`, `evaluate_launch` and `launch_carrier`. The
 * change side, `change_launch_option`, gets a request plus a set of hooks for everything outside
 * the files: process checks, a clock, sleeps, task text, toasts and the stored "set by us" flag.
 * The `LaunchChange` fixture fakes those hooks, writes each step into `log`, and advances a
 * virtual clock on every sleep, so the whole order of steps can be compared at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/steamconfig/vdf_spans.hpp"
#include "features/language_launch.hpp"
#include "support/fake_steam.hpp"
#include "support/temp_dir.hpp"

namespace zelv::features {
namespace {
namespace fs = std::filesystem;
using test::localconfig_vdf;

// Members are built in declaration order, so `tmp` must stay first: `env` and `steam` both take
// paths under it.
class LaunchCheck : public ::testing::Test {
 protected:
  test::TempDir tmp;
  test::IsolatedSteamEnv env{tmp / "home"};
  test::FakeSteam steam{tmp / "disk"};
};

// User 300 has only a folder and is not listed. The entries are sorted by user because the test
// does not rely on read order. Seconds become milliseconds: 1700000000 is read as 1700000000000.0.
TEST_F(LaunchCheck, EveryReadableUserIsListedAndTheNewestDecides) {
  EXPECT_TRUE(read_user_launch_options(steam.dir()).empty());
  steam.add_user("100", localconfig_vdf("-language russian"));
  steam.add_user("200", localconfig_vdf(std::nullopt, false));
  fs::create_directories(steam.dir() / "userdata" / "300");  // no settings file: passed over
  steam.set_localconfig_time("100", 1700000000);
  steam.set_localconfig_time("200", 1600000000);

  auto entries = read_user_launch_options(steam.dir());
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.user < b.user; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].launchOptions, "-language russian");
  EXPECT_EQ(entries[0].mtimeMs, 1700000000000.0);
  EXPECT_EQ(entries[1].launchOptions, "");  // listed although it holds nothing for the game

  // User 100 is the newest (1700000000 against 1600000000), so its "-language russian" is the
  // current value and satisfies the russian game language.
  const language::LaunchState s = evaluate_launch(entries, "russian", std::nullopt);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.current, "-language russian");
}

// For b and c, which share the time 9, the later entry wins, giving "-z". An empty list gives an
// empty string.
TEST_F(LaunchCheck, NewestEntryAndTies) {
  const language::LaunchOptionsEntry entries[] = {{"a", "-x", 5}, {"b", "-y", 9}, {"c", "-z", 9}, {"d", "-w", 1}};
  EXPECT_EQ(newest_launch_options(entries), "-z");  // of equal times the later one
  EXPECT_EQ(newest_launch_options({}), "");
  // Duplicate LaunchOptions in one block: the later one is read; keys match in any case.
  steam.add_user("1",
                 "UserLocalConfigStore{Software{Valve{Steam{APPS{570{LaunchOptions \"-a\" launchoptions \"-b\"}}}}}}");
  EXPECT_EQ(read_user_launch_options(steam.dir()).at(0).launchOptions, "-b");
}

// With no -language option, the game manifest's Steam language "dutch" is the carrier for english,
// so the check passes through Steam. `given` stays empty because "-novid" names no language.
TEST_F(LaunchCheck, SteamLanguageOfTheGameCountsWithoutAnOption) {
  test::FakeGameOptions dutch;
  dutch.manifest_language = "dutch";
  const fs::path game = steam.install_game(steam.dir(), dutch);
  const language::LaunchOptionsEntry none[] = {{"1", "-novid", 1}};
  const language::LaunchState s = evaluate_launch(none, "english", game);
  EXPECT_TRUE(s.ok);
  EXPECT_TRUE(s.viaSteam);
  EXPECT_EQ(s.given, std::nullopt);
  EXPECT_EQ(s.required, "-language dutch");
  // An option naming another language fails whatever Steam's language is.
  const language::LaunchOptionsEntry english[] = {{"1", "-language english", 1}};
  EXPECT_FALSE(evaluate_launch(english, "english", game).ok);
  // Without a game folder there is no manifest.
  EXPECT_FALSE(evaluate_launch(none, "english", std::nullopt).ok);
}

// Only the known table ids pass through, and english maps to dutch. Anything else falls back to
// dutch: empty text, the carrier id itself, a wrong case, or text carrying extra arguments or
// quotes.
TEST(LaunchCarrier, OnlyTableIdsReachTheOption) {
  EXPECT_EQ(launch_carrier("english"), "dutch");
  EXPECT_EQ(launch_carrier("russian"), "russian");
  EXPECT_EQ(launch_carrier("schinese"), "schinese");
  for (std::string_view bad : {"", "dutch", "Russian", "russian +exec evil", "-novid", "\"x\""})
    EXPECT_EQ(launch_carrier(bad), "dutch") << bad;
}

// A fake machine and controller around the change, recording what happens in order.
class LaunchChange : public ::testing::Test {
 protected:
  test::TempDir tmp;
  test::IsolatedSteamEnv env{tmp / "home"};
  test::FakeSteam steam{tmp / "disk"};

  bool game = false;
  bool steam_runs = false;
  // `steam_running` counts this down once per call. For example, 3 gives true, true, true and then
  // false on the fourth call.
  int polls_until_exit = -1;  // -1: Steam never exits
  bool busy = false;
  std::int64_t now = 0;
  // A sleep is logged only when it differs from the last entry, so three 500 ms waits in a row
  // show as one "sleep 500".
  std::vector<std::string> log;
  std::vector<std::pair<std::string, std::string>> toasts;
  // Stays empty until `store_set_by_us` runs, which lets tests tell "never stored" apart from
  // stored false.
  std::optional<bool> set_by_us;

  LaunchChangeRequest request(bool remove = false, bool quiet = false) {
    // The fields are: remove, quiet, game language, Steam folder, and the folder for localconfig
    // backups.
    return {remove, quiet, "english", steam.dir(), tmp / "data" / "steam-backup"};
  }

  LaunchChangeHooks hooks() {
    LaunchChangeHooks h;
    h.game_running = [this] { return game; };
    h.steam_running = [this] {
      if (steam_runs && polls_until_exit >= 0 && polls_until_exit-- == 0) steam_runs = false;
      return steam_runs;
    };
    h.ask_steam_to_exit = [this](const fs::path& d) { log.push_back("exit " + d.filename().string()); };
    // Reads user 100's options at the moment Steam is started, so the log proves the edit was
    // already on disk.
    h.start_steam = [this](const fs::path&) {
      // The files are already written when Steam comes back.
      log.push_back("start " + steamconfig::read_launch_options(test::read_file(steam.localconfig_path("100"))));
    };
    h.clock_ms = [this] { return now; };
    h.sleep_ms = [this](int ms) {
      now += ms;
      if (log.empty() || log.back() != "sleep " + std::to_string(ms)) log.push_back("sleep " + std::to_string(ms));
    };
    // A fixed copy time keeps the backup file name at 390 predictable.
    h.copy_time_ms = [] { return std::int64_t{1714566645000}; };
    // Stands in for the single-change guard: a second call while `busy` is set gets false and logs
    // nothing.
    h.try_begin = [this] {
      if (busy) return false;
      busy = true;
      log.push_back("begin");
      return true;
    };
    h.end = [this] {
      busy = false;
      log.push_back("end");
    };
    h.start_task = [this](std::string_view t) { log.push_back("task " + std::string(t)); };
    h.task_detail = [this](std::string_view d) { log.push_back("detail " + std::string(d)); };
    h.finish_task = [this] { log.push_back("finish"); };
    // The hook takes (text, kind), but the pair is stored as (kind, text) to match the
    // expectations.
    h.toast = [this](std::string_view t, std::string_view k) { toasts.emplace_back(std::string(k), std::string(t)); };
    h.store_set_by_us = [this](bool v) {
      set_by_us = v;
      log.push_back(v ? "store true" : "store false");
    };
    h.after_edit = [this] { log.push_back("recheck"); };
    return h;
  }

  std::string options_of(std::string_view user) {
    return steamconfig::read_launch_options(test::read_file(steam.localconfig_path(user)));
  }
};

// Steam is not running, so there is no exit or start. The carrier option goes in front of the
// existing "-novid", and a backup is written first.
TEST_F(LaunchChange, SteamClosedEditsWithoutTouchingSteam) {
  steam.add_user("100", localconfig_vdf("-novid"));
  const LaunchChangeOutcome out = change_launch_option(request(), hooks());
  EXPECT_EQ(options_of("100"), "-language dutch -novid");
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "task Прописываю параметр запуска в Steam", "store true", "recheck",
                                           "end", "finish"}));
  EXPECT_EQ(toasts, (decltype(toasts){{"success", "Готово: в Steam стоит «-language dutch»"}}));
  EXPECT_EQ(
      out.to_json().dump(),
      R"({"ok":true,"results":[{"user":"100","before":"-novid","after":"-language dutch -novid","changed":true}],)"
      R"("restarted":false})");
  EXPECT_TRUE(fs::exists(tmp / "data/steam-backup/100-localconfig-2024-05-01T12-30-45.vdf"));
}

TEST_F(LaunchChange, RunningSteamIsClosedWaitedForAndStartedAgain) {
  steam.add_user("100", localconfig_vdf("-language russian -high"));
  steam_runs = true;
  // With the virtual clock, three 500 ms polls then an 800 ms wait give now = 3 * 500 + 800 =
  // 2300. The old "-language russian" is replaced and "-high" is kept.
  polls_until_exit = 3;  // the first check, then two polls still running
  const LaunchChangeOutcome out = change_launch_option(request(), hooks());
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.restarted, true);
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "task Прописываю параметр запуска в Steam",
                                           "detail Закрываю Steam на пару секунд…", "exit Steam", "sleep 500",
                                           "sleep 800", "detail Запускаю Steam…", "start -language dutch -high",
                                           "store true", "recheck", "end", "finish"}));
  EXPECT_EQ(now, 3 * 500 + 800);
}

// Steam keeps running: polling stops once `kSteamExitWaitMs` has passed, at most one poll interval
// past it. Nothing is written, no backup folder is made, the flag is not stored and Steam is not
// started.
TEST_F(LaunchChange, SteamThatDoesNotExitIsLeftAlone) {
  const std::string old = localconfig_vdf("-novid");
  steam.add_user("100", old);
  steam_runs = true;
  const LaunchChangeOutcome out = change_launch_option(request(), hooks());
  EXPECT_EQ(out.to_json().dump(), R"({"ok":false})");
  EXPECT_EQ(test::read_file(steam.localconfig_path("100")), old);
  EXPECT_GE(now, kSteamExitWaitMs);
  EXPECT_LT(now, kSteamExitWaitMs + kSteamPollMs + 1);
  EXPECT_EQ(set_by_us, std::nullopt);
  for (const auto& l : log) EXPECT_FALSE(l.starts_with("start")) << l;
  EXPECT_EQ(log.back(), "finish");
  EXPECT_EQ(toasts,
            (decltype(toasts){{"error", "Steam не закрылся. Закрой его сам (Steam → Выход) и нажми ещё раз."}}));
  EXPECT_FALSE(fs::exists(tmp / "data/steam-backup"));
}

// Removing the option drops only the -language part and stores false.
TEST_F(LaunchChange, RemovingClearsTheFlagAndQuietHidesOnlySuccess) {
  steam.add_user("100", localconfig_vdf("-language dutch -novid"));
  LaunchChangeOutcome out = change_launch_option(request(/*remove=*/true), hooks());
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(options_of("100"), "-novid");
  EXPECT_EQ(set_by_us, false);
  EXPECT_EQ(log.at(1), "task Убираю параметр запуска из Steam");
  EXPECT_EQ(toasts, (decltype(toasts){{"success", "Параметр -language убран из Steam"}}));

  // Already as wanted: nothing rewritten, still set by us since the option stands.
  toasts.clear();
  steam.add_user("100", localconfig_vdf("-language dutch"));
  // Quiet mode hides the success toast only.
  out = change_launch_option(request(false, /*quiet=*/true), hooks());
  EXPECT_TRUE(out.ok);
  EXPECT_FALSE(out.results->at(0).changed);
  EXPECT_EQ(set_by_us, true);
  EXPECT_TRUE(toasts.empty());

  // Quiet calls still show errors.
  game = true;
  out = change_launch_option(request(false, true), hooks());
  EXPECT_EQ(toasts, (decltype(toasts){{"error", "Сначала закрой Dota"}}));
}

// Both refusals come before `try_begin`, so nothing reaches the log. A busy guard is refused
// silently, and `busy` stays set because this call never began a change.
TEST_F(LaunchChange, Refusals) {
  steam.add_user("100", localconfig_vdf("-novid"));
  game = true;
  EXPECT_EQ(change_launch_option(request(), hooks()).to_json().dump(), R"({"ok":false})");
  game = false;
  LaunchChangeRequest no_steam = request();
  no_steam.steam_dir.reset();
  EXPECT_FALSE(change_launch_option(no_steam, hooks()).ok);
  EXPECT_EQ(toasts, (decltype(toasts){{"error", "Сначала закрой Dota"}, {"error", "Steam не найден"}}));
  EXPECT_TRUE(log.empty());  // no task, no flag

  // A change already running: refused at once, without a toast or a task.
  busy = true;
  toasts.clear();
  EXPECT_FALSE(change_launch_option(request(), hooks()).ok);
  EXPECT_TRUE(toasts.empty());
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(busy);
  EXPECT_EQ(options_of("100"), "-novid");
}

// Steam exits after one poll, but no user has a settings file. Steam is still started again, and
// the flag stays unstored.
TEST_F(LaunchChange, NoSettingsFilesStartsSteamAgain) {
  steam_runs = true;
  polls_until_exit = 1;
  LaunchChangeHooks h = hooks();
  h.start_steam = [this](const fs::path&) { log.push_back("start"); };
  EXPECT_FALSE(change_launch_option(request(), h).ok);
  EXPECT_NE(std::find(log.begin(), log.end(), "start"), log.end());
  EXPECT_EQ(set_by_us, std::nullopt);
  EXPECT_EQ(toasts,
            (decltype(toasts){{"error", "Не нашёл настроек Steam с Dota 2 — запусти Dota хотя бы раз через Steam."}}));
}

// A file with no apps block is skipped as "no-apps". When every file is skipped the result is a
// failure, and the flag is stored as false.
TEST_F(LaunchChange, EverySkippedFileIsAnError) {
  steam.add_user("100", "\"UserLocalConfigStore\" { }");
  const LaunchChangeOutcome out = change_launch_option(request(), hooks());
  EXPECT_EQ(
      out.to_json().dump(),
      R"({"ok":false,"results":[{"user":"100","before":"","after":"-language dutch","changed":false,"skipped":"no-apps"}]})");
  EXPECT_EQ(set_by_us, false);
  EXPECT_EQ(toasts,
            (decltype(toasts){{"error", "Не получилось изменить настройки Steam — поставь параметр вручную."}}));
}

TEST_F(LaunchChange, OneSkippedAmongEditedIsStillOk) {
  steam.add_user("100", localconfig_vdf("-novid"));
  // The LaunchOptions value here is a block rather than a string, so this user's edit fails
  // verification.
  steam.add_user("200", "UserLocalConfigStore{Software{Valve{Steam{apps{570{LaunchOptions{}}}}}}}");
  steam.set_localconfig_time("100", 1700000000);
  steam.set_localconfig_time("200", 1600000000);
  const LaunchChangeOutcome out = change_launch_option(request(), hooks());
  EXPECT_TRUE(out.ok);
  ASSERT_EQ(out.results->size(), 2u);
  EXPECT_EQ(out.results->at(1).skipped, "verify");
  EXPECT_EQ(toasts.at(0).first, "success");
}

// Uses the real hooks with a simulated Steam. The option is matched in any case, and its quoted
// value is replaced in front of "+exec autoexec". Timing: the marker is removed at 600 ms and seen
// at the second 500 ms poll (1000 ms), and 800 ms more brings the total to at least 1800 ms.
TEST_F(LaunchChange, SteamTestModeEndToEnd) {
  // The real machine hooks in the Steam test mode: asking Steam to exit starts no process but
  // deletes the marker after a while; starting Steam writes it again.
  steam.add_user("100", localconfig_vdf("+exec autoexec -LANGUAGE \"schinese\""));
  test::SimulatedSteam sim(steam, /*running=*/true);
  LaunchChangeHooks h;
  std::vector<std::string> details;
  h.task_detail = [&](std::string_view d) { details.emplace_back(d); };
  h.store_set_by_us = [&](bool v) { set_by_us = v; };
  const auto start = std::chrono::steady_clock::now();
  const LaunchChangeOutcome out = change_launch_option(request(), h);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.restarted, true);
  EXPECT_EQ(options_of("100"), "-language dutch +exec autoexec");
  EXPECT_TRUE(sim.running());
  EXPECT_EQ(test::read_file(sim.marker()), "1");
  EXPECT_EQ(set_by_us, true);
  EXPECT_EQ(details, (std::vector<std::string>{"Закрываю Steam на пару секунд…", "Запускаю Steam…"}));
  // The marker goes after 600 ms, seen at the second poll, then 800 ms more.
  EXPECT_GE(took, std::chrono::milliseconds(1800));
}

// The call blocks until it deletes: once it returns, at least 600 ms have passed and the file is
// gone.
TEST(RemovePathAfterDelay, DeletesLater) {
  test::TempDir tmp;
  const fs::path f = tmp / "marker";
  test::write_file(f, "1");
  const auto start = std::chrono::steady_clock::now();
  remove_path_after_delay(f);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
  EXPECT_FALSE(fs::exists(f));
}

}  // namespace
}  // namespace zelv::features

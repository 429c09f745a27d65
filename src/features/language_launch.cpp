/*
 * Reads each Steam user's launch options for the game, judges them against the carrier language,
 * and writes or removes the language option. On the check side, read_user_launch_options gathers
 * one entry per userdata folder, newest_launch_entry picks one by modification time, and
 * evaluate_launch passes its options, the carrier and the manifest language to the language
 * module. change_launch_option does the edit through LaunchChangeHooks, so both the machine
 * actions and the controller's state come in as callables. Once the change has begun, EndOfChange
 * calls `end` and then `finish_task` on every return path.
 */
#include "features/language_launch.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "controller/runtime/job_group.hpp"
#include "core/dota/environment.hpp"
#include "core/dota/processes.hpp"
#include "core/dota/steam.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/language/language.hpp"
#include "core/steamconfig/localconfig.hpp"
#include "core/util/utf8.hpp"
#include "features/keyvalues.hpp"
#include "i18n/i18n.hpp"

namespace zelv::features {
namespace fs = std::filesystem;
namespace {

// A monotonic clock, unaffected by wall-clock changes, used for the deadline of the wait for
// Steam.
std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sleep_for_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs on every path once the change has begun: the flag cleared, then the task finished.
struct EndOfChange {
  const LaunchChangeHooks& hooks;
  ~EndOfChange() {
    if (hooks.end) hooks.end();
    if (hooks.finish_task) hooks.finish_task();
  }
};

}  // namespace

std::string launch_carrier(std::string_view game_lang) {
  return language::carrier_language(language::is_game_language(game_lang) ? game_lang : language::kDefaultGameLanguage);
}

std::vector<language::LaunchOptionsEntry> read_user_launch_options(const fs::path& steam_dir) {
  std::vector<language::LaunchOptionsEntry> out;
  std::error_code ec;
  // Error-code iteration: a missing or unreadable userdata folder gives an empty list, and a
  // failed step ends the loop with the entries already gathered.
  fs::directory_iterator it(steam_dir / "userdata", ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path() / "config" / "localconfig.vdf";
    auto bytes = fsutil::read_file(path);
    // An unreadable localconfig.vdf gives no entry; a readable one without the key still gives an
    // entry with empty options.
    if (!bytes) continue;
    const KvNode root = parse_keyvalues(util::utf8_lossy(*bytes));
    auto options =
        kv_get_string(root, {"UserLocalConfigStore", "Software", "Valve", "Steam", "apps", "570", "LaunchOptions"});
    // The entry is named after the user folder and dated by the file's modification time.
    out.push_back({fsutil::file_name_string(it->path()), options.value_or(std::string()), fsutil::mtime_ms(path)});
  }
  return out;
}

const language::LaunchOptionsEntry* newest_launch_entry(std::span<const language::LaunchOptionsEntry> entries) {
  const language::LaunchOptionsEntry* newest = nullptr;
  for (const auto& e : entries)
    if (!newest || e.mtimeMs >= newest->mtimeMs) newest = &e;
  return newest;
}

std::string newest_launch_options(std::span<const language::LaunchOptionsEntry> entries) {
  const auto* newest = newest_launch_entry(entries);
  return newest ? newest->launchOptions : std::string();
}

language::LaunchState evaluate_launch(std::span<const language::LaunchOptionsEntry> entries, std::string_view game_lang,
                                      const std::optional<fs::path>& game_dir) {
  std::optional<std::string> manifest;
  if (game_dir) manifest = language::game_language_from_manifest(*game_dir);
  return language::evaluate_launch_options(newest_launch_options(entries), launch_carrier(game_lang), manifest);
}

void remove_path_after_delay(const fs::path& path) {
  sleep_for_ms(600);
  std::error_code ignored;
  fs::remove(path, ignored);
}

void ask_steam_to_exit(const fs::path& steam_dir) {
  // In test mode no shutdown request is sent; removing the marker stands for Steam exiting.
  if (dota::steam_test_mode()) {
    if (auto marker = dota::fake_steam_marker())
      controller::background().spawn("steam exit", [m = *marker] { remove_path_after_delay(m); });
    return;
  }
  dota::request_steam_shutdown(steam_dir);
}

LaunchChangeHooks::LaunchChangeHooks()
    : game_running(dota::is_dota_running),
      steam_running(dota::is_steam_running),
      ask_steam_to_exit(features::ask_steam_to_exit),
      start_steam(dota::start_steam),
      clock_ms(steady_ms),
      sleep_ms(sleep_for_ms),
      copy_time_ms(fsutil::now_ms) {}

json::Value LaunchChangeOutcome::to_json() const {
  json::Value o = json::Value::object();
  o["ok"] = ok;
  if (results) o["results"] = steamconfig::launch_change_to_json(*results);
  if (restarted) o["restarted"] = *restarted;
  return o;
}

LaunchChangeOutcome change_launch_option(const LaunchChangeRequest& request, const LaunchChangeHooks& hooks) {
  auto toast = [&](std::string text, std::string_view kind) {
    if (hooks.toast) hooks.toast(text, kind);
  };
  auto detail = [&](std::string text) {
    if (hooks.task_detail) hooks.task_detail(text);
  };

  // Refusals come before `try_begin`, so they neither set nor clear the change flag; `{}` means ok
  // false with no results.
  if (hooks.game_running()) {
    toast(i18n::tr("Сначала закрой Dota"), "error");
    return {};
  }
  if (!request.steam_dir) {
    toast(i18n::tr("Steam не найден"), "error");
    return {};
  }
  const fs::path& steam_dir = *request.steam_dir;
  if (hooks.try_begin && !hooks.try_begin()) return {};
  EndOfChange end_of_change{hooks};
  if (hooks.start_task)
    hooks.start_task(
        i18n::tr(request.remove ? "Убираю параметр запуска из Steam" : "Прописываю параметр запуска в Steam"));

  // Steam is restarted later only when it was running here.
  const bool restart = hooks.steam_running();
  if (restart) {
    detail(i18n::tr("Закрываю Steam на пару секунд…"));
    hooks.ask_steam_to_exit(steam_dir);
    // With 45000 ms and 500 ms sleeps the loop polls about 90 times; once Steam is gone it waits
    // another 800 ms before touching the files. On timeout nothing has been edited.
    const std::int64_t deadline = hooks.clock_ms() + kSteamExitWaitMs;
    for (;;) {
      if (hooks.clock_ms() >= deadline) {
        toast(i18n::tr("Steam не закрылся. Закрой его сам (Steam → Выход) и нажми ещё раз."), "error");
        return {};
      }
      hooks.sleep_ms(kSteamPollMs);
      if (!hooks.steam_running()) {
        hooks.sleep_ms(kSteamSettleMs);
        break;
      }
    }
  }

  const std::vector<steamconfig::LocalConfigFile> files = steamconfig::find_localconfigs(steam_dir);
  if (files.empty()) {
    // Steam is started again before the error when it was closed for this change.
    if (restart) hooks.start_steam(steam_dir);
    toast(i18n::tr("Не нашёл настроек Steam с Dota 2 — запусти Dota хотя бы раз через Steam."), "error");
    return {};
  }

  const std::string carrier = launch_carrier(request.game_lang);
  std::optional<std::string> language;
  // No language means every "-language" is removed.
  if (!request.remove) language = carrier;
  std::vector<steamconfig::LaunchOptionChange> changes =
      steamconfig::set_language_option(files, language, request.copy_dir, hooks.copy_time_ms);

  // Steam is restarted whatever the edit's outcome.
  if (restart) {
    detail(i18n::tr("Запускаю Steam…"));
    hooks.start_steam(steam_dir);
  }

  bool set_by_us = false;
  bool all_skipped = true;
  for (const auto& c : changes) {
    if (!c.skipped) all_skipped = false;
    // Only when setting: a file counts when it was changed, or was not skipped and already holds
    // "-language" afterwards, so an option already present still records set_by_us as true.
    if (!request.remove && (c.changed || (!c.skipped && c.after.find("-language") != std::string::npos)))
      set_by_us = true;
  }
  if (hooks.store_set_by_us) hooks.store_set_by_us(set_by_us);
  if (hooks.after_edit) hooks.after_edit();

  LaunchChangeOutcome out;
  // An empty change list also counts as all skipped; results are returned but `restarted` stays
  // unset.
  if (all_skipped) {
    toast(i18n::tr("Не получилось изменить настройки Steam — поставь параметр вручную."), "error");
    out.results = std::move(changes);
    return out;
  }
  if (!request.quiet) {
    if (request.remove)
      toast(i18n::tr("Параметр -language убран из Steam"), "success");
    else
      toast(i18n::tr("Готово: в Steam стоит «-language {0}»", {carrier}), "success");
  }
  out.ok = true;
  out.results = std::move(changes);
  out.restarted = restart;
  return out;
}

}  // namespace zelv::features

/*
 * Routes the paths the program is asked to open and answers the shell's window and quit requests.
 * A path is queued in pending_open until the controller is stored, the page has called
 * rendererReady and the start-up worker has looked for the game folder. Whichever of rendererReady
 * and game_folder_resolved sets the last flag takes the queue and routes it. Routing sends one
 * backup to the restore offer, refuses the game's own files with a toast and imports the rest on a
 * background job.
 */
#include "app/app.hpp"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/file_args.hpp"
#include "app/updates.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/library/import.hpp"
#include "controller/runtime/tasks.hpp"
#include "controller/wiring/startup.hpp"
#include "core/library/load.hpp"
#include "core/util/ascii.hpp"
#include "i18n/i18n.hpp"

namespace zelv::app {

// For callers that run only after setup; code that may run earlier uses state.controller.get() and
// tests for null instead.
std::shared_ptr<controller::ControllerState> controller(App& app) {
  auto c = app.state.controller.get();
  if (!c) throw std::logic_error("controller");
  return c;
}

// window_shown is set before showing, so the announce_state_recovery call right after it passes
// its check and delivers a notice kept from a start in the tray.
void show_main_window(App& app) {
  if (!app.window) return;
  app.state.window_shown = true;
  app.window->show();
  announce_state_recovery(app);
}

// Called both from rendererReady and from show_main_window, so whichever of a ready page and a
// visible window comes second shows the toast.
void announce_state_recovery(App& app) {
  if (!app.state.ui_ready || !app.state.window_shown) return;
  auto ctl = app.state.controller.get();
  if (!ctl) return;
  if (auto text = controller::take_state_notice(*ctl)) controller::emit_toast(ctl->host(), *text, "error");
}

// quitting is set before the window quits, so hide_on_close, reached through the close handling,
// returns false and the window really closes.
void quit(App& app) {
  app.state.quitting = true;
  if (app.window) app.window->quit();
}

bool hide_on_close(App& app) {
  auto ctl = app.state.controller.get();
  // Hiding is only safe while a tray icon can bring the window back; otherwise closing quits.
  if (!ctl || app.state.quitting || !app.tray_shown) return false;
  {
    // The state lock covers the settings read and the save; it is released before the notification
    // below goes out.
    auto st = ctl->lock_state();
    library::Library& lib = st->library;
    if (!lib.state.settings.closeToTray) return false;
    if (lib.state.trayHintShown) return true;
    // Set and saved even with notifications off: the hint is never shown later.
    lib.state.trayHintShown = true;
    library::save_state(lib);
  }
  if (ctl->notifications.load(std::memory_order_relaxed))
    ctl->host().notify(i18n::tr("Zelvora работает в трее"),
                       i18n::tr("Значок возле часов: открыть программу, запустить Dota, сменить профиль или выйти."));
  return true;
}

// Backups match by extension regardless of case, game paths by exact string. Example: paths
// {"A.ZELVBAK", "x.vpk", "/g/y.vpk"} with game {"/g/y.vpk"} give {"x.vpk"}.
std::vector<std::string> mod_paths(const std::vector<std::string>& paths, const std::vector<std::string>& game_paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) {
    if (util::lower_ascii(p).ends_with(".zelvbak")) continue;
    if (std::find(game_paths.begin(), game_paths.end(), p) != game_paths.end()) continue;
    out.push_back(p);
  }
  return out;
}

namespace {

// The readiness flags are set, and tested before a path is queued, under the pending list's lock:
// a path is queued only while something is not ready, and whoever makes the last flag true takes
// the list in the same step, so nothing stays queued once all are ready.
bool ready_to_route(const App& app) { return app.state.ui_ready && app.game_resolved; }

// True when the paths were moved into the queue, which leaves the caller's strings moved-from. A
// controller that is not yet stored also queues.
bool queue_unless_ready(App& app, std::vector<std::string>& paths) {
  std::lock_guard lock(app.state.pending_mutex);
  if (app.state.controller.get() && ready_to_route(app)) return false;
  for (auto& p : paths) app.state.pending_open.push_back(std::move(p));
  return true;
}

// Returns the whole queue whenever both flags are now true, or nothing while one is still false; a
// second caller after the drain gets an empty list.
std::vector<std::string> set_and_take_pending(App& app, std::atomic<bool>& flag) {
  std::lock_guard lock(app.state.pending_mutex);
  flag = true;
  if (!ready_to_route(app)) return {};
  return std::exchange(app.state.pending_open, {});
}

}  // namespace

void open_paths(App& app, std::vector<std::string> paths) {
  if (queue_unless_ready(app, paths)) return;
  // Not null here: queue_unless_ready only lets paths through with a stored controller.
  auto ctl = app.state.controller.get();
  std::optional<std::string> backup;
  for (const auto& p : paths)
    if (util::lower_ascii(p).ends_with(".zelvbak")) {
      backup = p;
      break;
    }
  std::string prefix;
  {
    auto st = ctl->lock_state();
    if (st->status.gameDir) prefix = *st->status.gameDir;
  }
  std::vector<std::string> game;
  // Trailing slashes are trimmed and one added back, so "/Games/Dota/" becomes "/games/dota/".
  // That matches "/games/dota/game/x.vpk" but not "/games/dota2/x.vpk".
  if (!prefix.empty()) {
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    prefix = util::lower_ascii(prefix) + "/";
    for (const auto& p : paths)
      if (util::lower_ascii(p).starts_with(prefix)) game.push_back(p);
  }
  if (!game.empty())
    controller::emit_toast(ctl->host(), i18n::tr("Это файл самой Dota — его не нужно добавлять как мод"), "info");
  const auto mods = mod_paths(paths, game);
  // The restore offer comes last: with mods and a backup opened together the page ends on it.
  if (!mods.empty()) {
    json::Value nav = json::Value::object();
    nav["page"] = "mods";
    ctl->host().emit("navigate", std::move(nav));
    std::vector<std::filesystem::path> files(mods.begin(), mods.end());
    // ctl is a shared_ptr copied into the job, so the controller outlives the call; the import
    // result is dropped.
    controller::background().spawn(
        "import", [ctl, files = std::move(files)] { (void)controller::import_paths(*ctl, files, std::nullopt); });
  }
  if (backup) {
    json::Value nav = json::Value::object();
    nav["page"] = "settings";
    nav["action"] = "restore:" + *backup;
    ctl->host().emit("navigate", std::move(nav));
  }
}

void game_folder_resolved(App& app) {
  auto pending = set_and_take_pending(app, app.game_resolved);
  if (!pending.empty()) open_paths(app, std::move(pending));
}

void on_second_instance(App& app, const std::vector<std::string>& argv) {
  show_main_window(app);
  auto files = file_args(argv);
  if (!files.empty()) open_paths(app, std::move(files));
}

void register_app_methods(controller::MethodTable& table, App& app) {
  table.add("rendererReady", [&app](const controller::Call&) {
    // Paths queued before the page was ready are routed on a background job after a 300 ms pause,
    // not on the calling thread.
    auto pending = set_and_take_pending(app, app.state.ui_ready);
    if (!app.state.hidden && !app.state.window_shown) show_main_window(app);
    announce_install_failure(app);
    announce_state_recovery(app);
    if (!pending.empty())
      controller::background().spawn("opened files", [&app, pending = std::move(pending)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        open_paths(app, std::move(pending));
      });
    return json::Value(true);
  });
  // Only a string in the first argument is passed on; anything else is ignored and null is
  // returned.
  table.add("win", [&app](const controller::Call& c) {
    const auto& args = c.args;
    if (app.window && args.is_array() && !args.empty() && args[0].is_string())
      app.window->command(args[0].get<std::string>());
    return json::Value(nullptr);
  });
}

}  // namespace zelv::app

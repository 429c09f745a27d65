#pragma once
// The application handle every part of the shell reaches: the shared record, the main window (behind
// a small interface, so the shell's logic runs in tests without a display) and the dispatcher.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "controller/runtime/dispatcher.hpp"

namespace zelv::app {

// What the shell's logic asks of the main window. The GTK window implements it; every operation may
// be called from any thread and returns without waiting for the window.
class WindowPort {
 public:
  virtual ~WindowPort() = default;
  // Unminimises, shows and focuses the window.
  virtual void show() = 0;
  // "minimize", "maximize" (toggles) or "close" (the close handling runs); anything else nothing.
  virtual void command(std::string_view what) = 0;
  // Sends an event to the page; events arrive in the order they were sent.
  virtual void emit_text(std::string_view event, std::string json_text) = 0;
  // Saves the geometry and ends the run loop.
  virtual void quit() = 0;
  // Puts the theme on the window and its web view: "light", "dark", anything else follows the desktop.
  virtual void set_theme(std::string_view theme) = 0;
  // Makes the page load again from its start (after a change of the interface language).
  virtual void reload_page() = 0;
  // Evaluates a script in the page; its result and any failure are dropped.
  virtual void run_script(std::string script) { (void)script; }
  // Writes what the page shows now as a PNG file; waits for the window. False when nothing was written.
  virtual bool save_snapshot(const std::filesystem::path& file) {
    (void)file;
    return false;
  }
};

// The tray icon's side (app/tray.hpp).
class TrayPort;

// The scheduler and the tick threads of a run (app/startup.hpp).
struct BackgroundLoops;

struct App {
  AppState state;
  // Set once the main window exists.
  std::shared_ptr<WindowPort> window;
  // Set once by the setup step before the page can call.
  std::shared_ptr<const controller::Dispatcher> dispatcher;
  // A tray icon is shown (closing then hides instead of quitting).
  std::atomic<bool> tray_shown{false};
  // The tray icon, once one was made (a tray host answered).
  OnceSlot<TrayPort> tray;
  // The start-up worker has looked for the game folder once; opened files wait for it, so a file of
  // the game is recognised as one.
  std::atomic<bool> game_resolved{false};
  // Started by the start-up worker, stopped at exit.
  OnceSlot<BackgroundLoops> loops;
};

// The stored controller; throws std::logic_error("controller") while the setup step has not stored it.
std::shared_ptr<controller::ControllerState> controller(App& app);

// Marks the window shown and shows it (nothing before the window exists); tells what waited for a
// window the user sees.
void show_main_window(App& app);

// Once the page is ready and the window shown: the toast, once per run, that state.json could not be
// read and where the library now comes from. A start in the tray keeps it for the window's first
// showing.
void announce_state_recovery(App& app);

// Ends the program with exit code 0: the quitting flag is set and the window saves its geometry.
void quit(App& app);

// The main window's close button: true when the window is to hide instead of closing (closing to
// the tray is on, a tray icon is shown and the program is not quitting). The first such close sets
// `trayHintShown`, saves the state and, with notifications on, explains itself in a notification.
bool hide_on_close(App& app);

// Routes opened paths: queued until the controller and the page are ready; a backup file opens the
// restore offer, the game's own files are refused with a toast, everything else is imported.
void open_paths(App& app, std::vector<std::string> paths);
// The paths to import: not backups and not among the game's own paths; order kept.
std::vector<std::string> mod_paths(const std::vector<std::string>& paths, const std::vector<std::string>& game_paths);

// Called by the start-up worker after its first game-folder search: routes the files that waited.
void game_folder_resolved(App& app);

// A second start handed its argument list over: the window comes forward and its files are routed.
void on_second_instance(App& app, const std::vector<std::string>& argv);

// The request methods that need the shell itself: `rendererReady` and `win`.
void register_app_methods(controller::MethodTable& table, App& app);

}  // namespace zelv::app

#pragma once
// The start-up work that needs the controller and may take time, run once on a thread of its own
// after the window and the tray exist: finding the game, adopting the mods already in it, the first
// sync, the background loops, the launch option and mount status, the daily copy of the state,
// `seenVersion`, the first health check, the autostart entry and the update loop.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/library/library.hpp"

namespace zelv::controller {

class ControllerState;

// The version a state written by a program that did not know `seenVersion` has seen.
inline constexpr const char* kSeenVersionBeforeChangelog = "1.4.0";
inline constexpr std::int64_t kFirstHealthCheckMs = 6000;

struct StartupHooks {
  std::function<bool()> game_running;
  std::function<std::chrono::system_clock::time_point()> now;  // the daily copy's date
  // The scheduler and the tick threads.
  std::function<void()> start_loops;
  // The catalog refresh, on a thread of its own.
  std::function<void(const std::shared_ptr<ControllerState>&)> start_catalog_refresh;
  // The update loop; called only while neither ZELV_E2E nor ZELV_SCREENSHOT is set (the hook itself
  // knows whether the updater is enabled).
  std::function<void()> start_update_loop;
};

// The program's own hooks but the loops and the update loop, which the shell owns.
StartupHooks program_startup_hooks();

// The worker's steps in order; returns when they are done (the loops it started go on).
void startup_worker(const std::shared_ptr<ControllerState>& ctl, const StartupHooks& hooks);

// What the user is told of a state.json that could not be read: the file, where its copy was kept,
// and the day of the daily copy the library came from, or that it starts empty. In the current
// language.
std::string state_notice_text(const library::StateRecovery& recovery);
// That text once per run, when the load had to recover; none otherwise and once it was taken.
std::optional<std::string> take_state_notice(ControllerState& ctl);

}  // namespace zelv::controller

#pragma once
// What the setup step starts once the window exists: the start-up worker (which starts the
// scheduler and the tick) and the 5-second fallback that shows the window.
#include <memory>

#include "app/app.hpp"
#include "app/setup.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/wiring/tick.hpp"

namespace zelv::app {

struct BackgroundLoops {
  explicit BackgroundLoops(const std::shared_ptr<controller::ControllerState>& ctl)
      : scheduler(ctl), tick(ctl, controller::program_tick_deps()) {}
  controller::Scheduler scheduler;
  controller::TickLoop tick;
};

// Hands the controller the shell's side of settings changes, then starts the start-up worker and
// the fallback that shows the window after 5 s unless the program was started hidden or the page
// showed it already.
void start_startup_threads(App& app, const Backend& backend);

// Stops the scheduler and the tick at exit; a sync that is running finishes first.
void stop_background_loops(App& app);

}  // namespace zelv::app

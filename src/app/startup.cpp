#include "app/startup.hpp"

#include <glib.h>

#include "app/settings_effects.hpp"
#include "app/updates.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/wiring/settings_change.hpp"
#include "controller/wiring/startup.hpp"

namespace zelv::app {

void start_startup_threads(App& app, const Backend& backend) {
  auto ctl = backend.controller;
  ctl->settings_effects.set(make_settings_effects(app));
  controller::background().spawn("start-up", [&app, ctl] {
    controller::StartupHooks hooks = controller::program_startup_hooks();
    // The loops start right after the first search for the game and the adoption of its mods:
    // files opened meanwhile were held back until then, and are routed now.
    hooks.start_loops = [&app, ctl] {
      app.loops.set(std::make_shared<BackgroundLoops>(ctl));
      game_folder_resolved(app);
    };
    hooks.start_update_loop = [&app] { start_update_loop(app); };
    controller::startup_worker(ctl, hooks);
  });
  // A page that never reports ready still gets its window after a while.
  g_timeout_add_seconds(
      5,
      +[](gpointer p) -> gboolean {
        App& app = *static_cast<App*>(p);
        if (!app.state.hidden && !app.state.window_shown) show_main_window(app);
        return G_SOURCE_REMOVE;
      },
      &app);
}

void stop_background_loops(App& app) {
  if (auto loops = app.loops.get()) {
    loops->tick.stop();
    loops->scheduler.stop();
  }
}

}  // namespace zelv::app

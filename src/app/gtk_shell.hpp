#pragma once
// The GTK main window with its one web view: the page served from the compiled-in files on the app
// scheme, the `api` message handler, events evaluated into the page, the window's own events.
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/geometry.hpp"
#include "app/run_config.hpp"

namespace zelv::app {

struct WindowOptions {
  SavedGeometry geometry;
  std::string theme;          // the setting `theme`
  bool skip_taskbar = false;  // tests and the screenshot tour keep the window off the taskbar
};

// Builds the web context (data folders, schemes, automation) and the hidden main window, and stores
// it in `app.window`. Call on the main thread after gtk_init.
void create_main_window(App& app, const RunConfig& cfg, const WindowOptions& options);

// The desktop's colour-scheme preference from the settings portal: true for light, false for dark,
// none when nobody answers.
std::optional<bool> desktop_prefers_light();

}  // namespace zelv::app

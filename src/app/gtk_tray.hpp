#pragma once
// The tray icon through the desktop's status-notifier host (AppIndicator). Without a host there is no
// icon, and closing the window quits instead of hiding it.
#include <filesystem>

#include "app/app.hpp"

namespace zelv::app {

// Watches the session bus for a tray host; the icon is made once one answers. `icon_dir` receives
// the icon's file. Call on the main thread.
void start_tray(App& app, const std::filesystem::path& icon_dir);

}  // namespace zelv::app

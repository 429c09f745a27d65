#pragma once
// The shell's side of the controller's host: events to the page (as text, never parsed again),
// desktop notifications through libnotify (dropped without a notification service) and the system
// handler of links.
#include <memory>

#include "app/app.hpp"
#include "controller/runtime/app_host.hpp"

namespace zelv::app {

std::shared_ptr<controller::AppHost> make_host(App& app);

// Opens an address or a path with the desktop's handler, detached; false when it could not start.
bool open_with_system(std::string_view target);

}  // namespace zelv::app

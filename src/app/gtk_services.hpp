#pragma once
// The native dialogs, the clipboard and the file manager for the request methods that need them.
#include <memory>

#include "app/app.hpp"
#include "controller/shell_services.hpp"

namespace zelv::app {

// Dialogs are parented to the main window and run on the main loop while the calling request worker
// waits; the window keeps drawing and events keep flowing meanwhile.
std::shared_ptr<controller::ShellServices> make_shell_services(App& app);

}  // namespace zelv::app

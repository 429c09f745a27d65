#pragma once
// The native dialogs, the clipboard and the file manager for the request methods that need them.
#include <filesystem>
#include <memory>
#include <optional>

#include "app/app.hpp"
#include "controller/runtime/shell_services.hpp"

namespace zelv::app {

// Dialogs are parented to the main window and run on the main loop while the calling request worker
// waits; the window keeps drawing and events keep flowing meanwhile.
// With `dialog_answers` (a program driven by WebDriver, which cannot reach a native dialog), no file
// chooser opens: each answers the paths written in that file at the time, one a line, and a missing
// or empty file answers as a cancelled dialog.
std::shared_ptr<controller::ShellServices> make_shell_services(
    App& app, std::optional<std::filesystem::path> dialog_answers = std::nullopt);

}  // namespace zelv::app

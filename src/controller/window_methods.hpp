#pragma once
// The request methods that need the window shell: the native dialogs of the imports and the scan,
// the clipboard of the diagnostics and the file manager of the support report. The shell adds them
// to the table with its own services before it builds the Dispatcher.
#include <memory>

#include "controller/dispatcher.hpp"
#include "controller/shell_services.hpp"

namespace zelv::controller {

// `pickFiles`, `pickFolderImport`, `pickFolderAndScan`, `copyDiagnostics` and `supportReport`.
void register_window_methods(MethodTable& table, std::shared_ptr<ShellServices> shell);

}  // namespace zelv::controller

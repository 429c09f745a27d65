#pragma once
// The request methods that need the window shell: the native dialogs of the imports, the scan and
// the game folder, the clipboard, the message box, and the file manager that shows the support
// report and opens the game's and the library's folders. The shell adds them to the table with its
// own services before it builds the Dispatcher.
#include <memory>

#include "controller/runtime/dispatcher.hpp"
#include "controller/runtime/shell_services.hpp"

namespace zelv::controller {

// `pickFiles`, `pickFolderImport`, `pickFolderAndScan`, `pickGameDir`, `copyDiagnostics`, `copyText`,
// `supportReport`, `openModFolder`, `openDotaFolder`, `openLibraryFolder` and `confirm`.
void register_window_methods(MethodTable& table, std::shared_ptr<ShellServices> shell);

}  // namespace zelv::controller

#pragma once
// What request handlers need of the window shell beyond the host: native dialogs, the clipboard,
// the file manager and the system handler of folders. The shell implements it and registers the methods that use it
// (register_window_methods); without a window none of these methods exists.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::controller {

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // A native open-file dialog with one filter, parented to the main window; blocks the caller until
  // the user answers. Empty when cancelled.
  virtual std::vector<std::filesystem::path> pick_files(std::string_view title, std::string_view filter_name,
                                                        std::span<const std::string> extensions, bool multiple) = 0;
  // A native save-file dialog with one filter, parented to the main window, starting in
  // `start_folder` (none when empty) with `file_name` proposed; blocks the caller until the user
  // answers. None when cancelled. The chosen path is taken as it is (no extension added).
  virtual std::optional<std::filesystem::path> save_file(std::string_view title, std::string_view filter_name,
                                                         std::span<const std::string> extensions,
                                                         const std::filesystem::path& start_folder,
                                                         std::string_view file_name) = 0;
  // A native folder dialog parented to the main window; none when cancelled.
  virtual std::optional<std::filesystem::path> pick_folder(std::string_view title) = 0;
  // Puts the text on the clipboard; a failure stays inside.
  virtual void copy_text(std::string_view text) = 0;
  // Opens the file's folder in the file manager with the file selected; a failure stays inside.
  virtual void reveal_file(const std::filesystem::path& file) = 0;
  // Opens a folder with the system handler (the file manager); a failure stays inside.
  virtual void open_path(const std::filesystem::path& folder) = 0;
  // A native warning message box parented to the main window with a confirm and a cancel button;
  // blocks the caller until answered. True when the confirm button was chosen.
  virtual bool confirm(std::string_view title, std::string_view message, std::string_view confirm_label,
                       std::string_view cancel_label) = 0;
};

}  // namespace zelv::controller

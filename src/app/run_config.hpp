#pragma once
// What the run step settles from the command line and the environment before anything else: a
// pure function of both, so every rule is testable without a window.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/known_folders.hpp"

namespace zelv::app {

struct RunConfig {
  std::filesystem::path data_dir;
  std::optional<std::string> game_dir_override;
  bool cleanup_game = false;  // `--cleanup-game`: take the program out of the game, no window
  bool hidden = false;        // `--hidden`: start in the tray
  bool automation = false;    // `--automation`: let WebDriver drive the web view (tests only)
  // ZELV_DIALOG_ANSWERS, an absolute path, honoured only with `--automation`: the file that answers the
  // file choosers in place of the user (app/gtk_services.hpp).
  std::optional<std::filesystem::path> dialog_answers;
  bool single_instance = true;     // off while ZELV_DATA_DIR is set (a test or a portable data folder)
  std::vector<std::string> files;  // the file arguments, in order
};

using platform::EnvReader;
using platform::process_env;

// The folder and file variables (ZELV_DATA_DIR, ZELV_GAME_DIR, ZELV_STEAM_DIR, ZELV_SCAN_DIRS ...) that
// hold a relative path, each with its value made absolute against `cwd`: the program hands these paths
// to the game, to links and to other processes, which would read them against another folder. Set
// before anything reads them. Empty and unusable values are left as they are.
std::vector<std::pair<std::string, std::string>> absolute_folder_variables(const EnvReader& env,
                                                                           const std::filesystem::path& cwd);

// `argv` with the program path first. `is_file` decides the file arguments (app::is_file_arg).
RunConfig parse_run_config(const std::vector<std::string>& argv, const EnvReader& env,
                           const std::function<bool(const std::string&)>& is_file);

// The web view's storage (local storage and the like) in the data folder's "webview", so a data folder
// of its own has a page storage of its own. Its caches go to platform::webview_cache_dir.
std::filesystem::path webview_data_dir(const std::filesystem::path& data_dir);

}  // namespace zelv::app

#pragma once
// The back-end half of the setup step, which needs no display: the data folder, the controller, the
// settings migrations, the install record, the installation id and the first update status. The GTK
// half (window, web view) builds on its result.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "controller/runtime/app_host.hpp"
#include "core/json/json.hpp"
#include "core/library/library.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::app {

struct SetupPackage {
  std::filesystem::path data_dir;
  std::optional<std::string> game_dir_override;
  std::string version;
};

struct Backend {
  std::shared_ptr<controller::ControllerState> controller;
  std::string theme;       // the setting `theme` as stored
  std::string install_id;  // 32 hexadecimal digits
};

// Creates the data folder, builds the controller over it, migrates the settings (`look21`,
// `uiLang`), sets the message language, stores the install record and the first update status.
// Refused, with nothing written in the data folder, when its state.json cannot be read or a damaged
// one cannot be kept: the program must not run on a replacement then.
std::expected<Backend, library::StateRefusal> setup_backend(const SetupPackage& pkg,
                                                            std::shared_ptr<controller::AppHost> host,
                                                            const std::filesystem::path& exe, bool update_enabled);

// While `look21` is missing: `ui` becomes "kestrow" and `look21` true; while `uiLang` is missing it
// becomes "en". Each saves state.json once, only when it changed something.
void migrate_settings(controller::ControllerState& ctl);

// The id in `.installId` when the file holds exactly 32 hexadecimal digits (blanks around them
// allowed, letter case kept); otherwise a new lower-case id written to the file (a failed write is
// ignored).
std::string read_or_create_install_id(const std::filesystem::path& data_dir);

// The running executable's path (empty when the system cannot tell).
std::filesystem::path exe_path();
// The path that starts the executable `exe` also after the next update: the installer reaches the
// program's folder through the link "zelvora" beside it, to a hidden folder ".zelvora.*" that an
// update replaces, and the system names the executable inside that hidden folder. Any other path
// stands as it is.
std::filesystem::path launch_path(const std::filesystem::path& exe);
// A build counts as installed when the installer's `uninstall.sh` stands beside the executable.
bool is_installed(const std::filesystem::path& exe);
// {packaged: true, installed, exe}
json::Value install_record(const std::filesystem::path& exe);
// The updater's first status: "idle" when updates are on, else "dev".
json::Value initial_update_status(bool enabled, std::string_view version);

// When the marker `.clear-cache` is in the data folder: removes it and the web view's cache folder.
// Every failure is ignored.
void clear_cache_if_marked(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir);

}  // namespace zelv::app

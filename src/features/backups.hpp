#pragma once
// Backups of the whole library (export to a .zelvbak file, inspection and restore) and the daily
// copies of state.json (listing and restore), as request methods.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controller/runtime/dispatcher.hpp"
#include "controller/runtime/shell_services.hpp"
#include "controller/runtime/task.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {

// Writes the backup of the current state to `target` as a cancellable task. {ok: true, mods, size}
// with a success toast, or {ok: false, error} (an error toast unless it was cancelled).
json::Value backup_export(controller::ControllerState& ctl, const std::filesystem::path& target);

// What a backup file holds, for the page to confirm: {createdAt, version, mods, newMods, profiles,
// size, ok: true, file}, or {ok: false, error}.
json::Value backup_info(controller::ControllerState& ctl, const std::string& path);

struct RestoreOutcome {
  std::vector<std::string> added;  // names of the mods put into the library, in backup order
  std::size_t total = 0;           // mod records in the backup
};

// Merges the backup into the library: adds the mods it lacks, takes the backup's order, profiles
// and active profile and, `with_settings`, its portable settings, console options and randomizer
// record. Never deletes or overwrites a library mod. The caller holds the action lock.
fsutil::FsResult<RestoreOutcome> restore_backup(controller::ControllerState& ctl, const std::filesystem::path& path,
                                                const controller::TaskHandle& task, bool with_settings);

// The restore as a task, with its toasts and the follow-up sync, health check and view.
json::Value backup_import(controller::ControllerState& ctl, const std::string& path, bool with_settings);

// The daily copies, newest first: [{id, day, mods, profiles}].
json::Value auto_backups(const std::filesystem::path& data_dir);
// Brings back the order, profiles and active profile of the daily copy `id` as one undoable step.
json::Value restore_auto_backup(controller::ControllerState& ctl, const std::string& id);

// The date as "%Y-%m-%d", for the suggested file name; without an argument, today's local date.
std::string today_string(std::chrono::year_month_day date);
std::string today_string();

// backupInfo, backupImport, autoBackups, restoreAutoBackup.
void register_backup_methods(controller::MethodTable& table);
// backupExport and backupPick, which need the window's dialogs.
void register_backup_window_methods(controller::MethodTable& table, std::shared_ptr<controller::ShellServices> shell);

}  // namespace zelv::features

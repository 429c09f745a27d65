#pragma once
// The controller's side of mod intake: importing paths and links into the library, the one step
// that adds imported mods (duplicates dropped, updates put in place, one undo step), adopting the
// mods found in the game folder once, and listing mod files on disk for the page to choose from.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/runtime/dispatcher.hpp"
#include "controller/runtime/task.hpp"
#include "core/importer/import_path.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

// Lets a caller look into a running import: `on_copy` is called each time the import asks whether
// it was cancelled (before each file it copies and between the pieces of a large one), with the
// import's task.
struct ImportWatch {
  std::function<void(const TaskHandle&)> on_copy;
};

// The text shown for a failed import: the program's own for a full disk, busy files and a missing
// file (not the system's message), the error's own text otherwise.
std::string import_error_text(const fsutil::FsError& error);

// Imports each path under a task of its own ("Добавляю {0}"). The copying runs without any
// controller lock, so other actions go on meanwhile; only adding the records takes the action
// lock. A cancelled task stops its path, which then adds nothing and reports nothing. A hint that
// is a category key becomes the category (source "user") of a path that gives exactly one mod.
// Failures are collected as "<file name>: <message>" and shown in one "error" toast; the added mods
// in one "success" toast. Answers {added, dupes, errors}.
json::Value import_paths(ControllerState& ctl, const std::vector<std::filesystem::path>& paths,
                         const std::optional<std::string>& hint, const ImportWatch* watch = nullptr);

struct AddedMods {
  std::vector<std::string> added;  // names of the mods that entered the library
  std::vector<std::string> dupes;  // names of the library mods that imported mods duplicated
};

// Puts an import's mods into the library under the action lock (taken here; a caller may hold it)
// and the state lock. Without `replace_id`, a mod whose fingerprint the library holds is dropped
// and its fresh folder deleted; the others are added and switched on. With `replace_id` naming a
// library mod, the first imported mod takes that mod's place in the order and in every profile,
// keeps its addedAt, and the old id is linked to the new one in `aliases` (the only writer of
// them). One undo step is recorded before anything changes. Shows the switched-off, warning and
// duplicate toasts, schedules a sync and a health check when something was added, requests a view.
// With `sole_in_category`, an added mod of that category that was switched on leaves no other
// enabled mod of it switched on, guessed categories included (the single-slot rule passes those
// over), and names them in the same toast.
AddedMods add_imported_mods(ControllerState& ctl, importer::ImportOutcome outcome,
                            const std::optional<std::string>& replace_id,
                            std::optional<std::string_view> sole_in_category = std::nullopt);

// Adopts the pak files found in the game's mount folders (the current one, and the `modFolder`
// setting when it differs) once per state: nothing happens once `migrated` is set or without a
// game folder; afterwards `migrated` is set and saved whatever was found. The caller holds the
// action lock (two adoptions never run at once); the state lock is taken only for short reads and
// for adding records.
void adopt_game_mods_once(ControllerState& ctl);

// Lists mod files on disk without importing them: in the picked folder alone, or (without one) in
// the game folder and the folders of ZELV_SCAN_DIRS or the user's usual folders. Files the library
// holds are marked. Answers {ok: true, list}.
json::Value scan_folders(ControllerState& ctl, const std::optional<std::filesystem::path>& picked);

// Downloads a pasted link under a task ("Скачиваю по ссылке", then "Устанавливаю {0}") and imports
// the file; the download and the import can be cancelled through the task. The download file is
// deleted whatever the outcome. Answers {ok: true, added, dupes} or {ok: false, error}; a cancel
// shows no toast.
json::Value import_link(ControllerState& ctl, std::string_view link, const ImportWatch* watch = nullptr);

// `importPaths`, `scanLocal` and `importLink`.
void register_import_methods(MethodTable& table);

}  // namespace zelv::controller

/*
 * Registers the request methods that go through the window shell: the native file and folder
 * dialogs, the clipboard, a message box and the file manager. Each handler keeps its own copy of
 * the shared ShellServices pointer, so the shell stays alive as long as the handlers do. Each
 * dialog handler passes what the user chose to the controller's import, scan or game-folder
 * functions. A cancelled dialog answers a fixed value without calling on. The backup feature's
 * window methods are added last, into the same table with the same shell.
 */
#include "controller/tools/window_methods.hpp"

#include <array>
#include <system_error>

#include "controller/runtime/args.hpp"
#include "controller/tools/diagnostics.hpp"
#include "controller/game/game_dir.hpp"
#include "controller/library/import.hpp"
#include "controller/library/library_folder.hpp"
#include "controller/game/mounts.hpp"
#include "core/fsutil/fsutil.hpp"
#include "features/backups.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {

namespace {

// Answer for an import dialog closed without a choice: an object whose "added" list is empty.
json::Value nothing_added() { return json::Value{{"added", json::Value::array()}}; }

// The clipboard gets at most this many characters of a page's text.
constexpr std::size_t kCopyTextLimit = 2000;

// A game folder the user asked to see is made first when it is missing (a failure is ignored: the
// file manager then shows what it can).
void create_and_open(ShellServices& shell, const std::filesystem::path& folder) {
  std::error_code ec;
  // The error_code overload reports failure in ec instead of throwing, so the folder is opened
  // either way; an existing folder is no error.
  std::filesystem::create_directories(folder, ec);
  shell.open_path(folder);
}

}  // namespace

void register_window_methods(MethodTable& table, std::shared_ptr<ShellServices> shell) {
  table.add("pickFiles", [shell](const Call& c) {
    // The optional first argument reaches import_paths unchanged as its hint.
    const auto hint = arg_opt_string(c.args, 0);
    // Static, so the extension list is built once and shared by every call.
    static const std::array<std::string, 2> kExtensions{"zip", "vpk"};
    auto files = shell->pick_files(i18n::tr("Добавить моды"), i18n::tr("Моды Dota 2"), kExtensions, true);
    // An empty selection answers the empty "added" list without calling the import.
    if (files.empty()) return nothing_added();
    return import_paths(c.ctl, files, hint);
  });
  table.add("pickFolderImport", [shell](const Call& c) {
    auto folder = shell->pick_folder(i18n::tr("Папка с модами (.vpk)"));
    if (!folder) return nothing_added();
    // The chosen folder is imported as a single path with no hint.
    return import_paths(c.ctl, {*folder}, std::nullopt);
  });
  table.add("pickFolderAndScan", [shell](const Call& c) {
    auto folder = shell->pick_folder(i18n::tr("Папка, где искать моды"));
    // A cancelled scan answers null, unlike the imports' empty list.
    if (!folder) return json::Value();
    return scan_folders(c.ctl, folder);
  });
  table.add("pickGameDir", [shell](const Call& c) {
    auto folder = shell->pick_folder(i18n::tr("Папка Dota 2 («dota 2 beta»)"));
    // A cancel answers {ok: false}; otherwise set_game_dir's answer is returned.
    if (!folder) return json::Value{{"ok", false}};
    return set_game_dir(c.ctl, fsutil::path_string(*folder));
  });
  table.add("copyDiagnostics", [shell](const Call& c) {
    shell->copy_text(diagnostics_text(c.ctl));
    return json::Value(true);
  });
  table.add("copyText", [shell](const Call& c) {
    const std::string text = arg_string(c.args, 0);
    // The text is cut by utf8_prefix at kCopyTextLimit before it reaches the clipboard; the reply
    // is true either way.
    shell->copy_text(util::utf8_prefix(text, kCopyTextLimit));
    return json::Value(true);
  });
  table.add("supportReport", [shell](const Call& c) {
    json::Value answer = support_report(c.ctl);
    // Only a string "path" in the answer is revealed; the answer goes back to the page unchanged
    // in every case.
    if (const auto* path = json::member(answer, "path"); path && path->is_string())
      shell->reveal_file(std::filesystem::path(path->get<std::string>()));
    return answer;
  });
  table.add("openModFolder", [shell](const Call& c) {
    // No folder from mods_dir_locked means nothing is opened; the answer is null in both cases.
    if (auto folder = mods_dir_locked(c.ctl)) create_and_open(*shell, *folder);
    return json::Value();
  });
  table.add("openDotaFolder", [shell](const Call& c) {
    auto folder = dota_folder_path(c.ctl, arg_string(c.args, 0));
    // Answers false when no folder is found for the first argument, and true once it has been
    // created and opened.
    if (!folder) return json::Value(false);
    create_and_open(*shell, *folder);
    return json::Value(true);
  });
  table.add("openLibraryFolder", [shell](const Call& c) {
    // Unlike the mod and game folders, this folder is opened without being created first.
    if (auto folder = library_folder_to_open(c.ctl, arg_opt_string(c.args, 0))) shell->open_path(*folder);
    return json::Value();
  });
  table.add("confirm", [shell](const Call& c) {
    const std::string title = arg_string(c.args, 0);
    const std::string message = arg_string(c.args, 1);
    // The third argument labels the confirming button and falls back to a translated default; the
    // cancel label is fixed.
    const std::string label = arg_opt_string(c.args, 2).value_or(i18n::tr("Да"));
    // The page gets the shell's boolean answer.
    return json::Value(shell->confirm(title, message, label, i18n::tr("Отмена")));
  });
  features::register_backup_window_methods(table, shell);
}

}  // namespace zelv::controller

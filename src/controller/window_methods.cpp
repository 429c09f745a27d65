/*
 * Registers the five request methods that need the window shell: the two import dialogs, the scan
 * dialog, the diagnostics copy to the clipboard, and the support report shown in the file manager.
 * Each handler keeps a copy of the shared shell pointer and passes the user's choice on to the
 * controller's import, scan or report functions.
 */
#include "controller/window_methods.hpp"

#include <array>

#include "controller/args.hpp"
#include "controller/diagnostics.hpp"
#include "controller/import.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {

namespace {

json::Value nothing_added() { return json::Value{{"added", json::Value::array()}}; }

}  // namespace

void register_window_methods(MethodTable& table, std::shared_ptr<ShellServices> shell) {
  table.add("pickFiles", [shell](const Call& c) {
    const auto hint = arg_opt_string(c.args, 0);
    static const std::array<std::string, 2> kExtensions{"zip", "vpk"};
    auto files = shell->pick_files(i18n::tr("Добавить моды"), i18n::tr("Моды Dota 2"), kExtensions, true);
    // An empty selection answers an empty "added" list without calling import_paths.
    if (files.empty()) return nothing_added();
    return import_paths(c.ctl, files, hint);
  });
  table.add("pickFolderImport", [shell](const Call& c) {
    auto folder = shell->pick_folder(i18n::tr("Папка с модами (.vpk)"));
    if (!folder) return nothing_added();
    return import_paths(c.ctl, {*folder}, std::nullopt);
  });
  table.add("pickFolderAndScan", [shell](const Call& c) {
    auto folder = shell->pick_folder(i18n::tr("Папка, где искать моды"));
    // A cancelled scan answers null rather than the imports' empty list.
    if (!folder) return json::Value();
    return scan_folders(c.ctl, folder);
  });
  table.add("copyDiagnostics", [shell](const Call& c) {
    shell->copy_text(diagnostics_text(c.ctl));
    return json::Value(true);
  });
  table.add("supportReport", [shell](const Call& c) {
    json::Value answer = support_report(c.ctl);
    // Only a string "path" in the report's answer is revealed; the answer is returned as is.
    if (const auto* path = json::member(answer, "path"); path && path->is_string())
      shell->reveal_file(std::filesystem::path(path->get<std::string>()));
    return answer;
  });
}

}  // namespace zelv::controller

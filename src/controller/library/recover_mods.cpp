/*
 * Rebuilds library records for mod folders on disk that the loaded state no longer names, and
 * phrases the notice that reports how many came back. bring_back_unnamed_mods collects the
 * candidate folders, sorts them, and rebuilds each one with the interface language switched to the
 * library's. It then restores the previous language and saves the count in the recovery record,
 * which recovered_mods_notice reads.
 */
#include "controller/library/recover_mods.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/importer/rebuild_mod.hpp"
#include "core/library/load.hpp"
#include "core/library/names.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;

std::size_t bring_back_unnamed_mods(library::Library& lib) {
  if (!lib.recovery) return 0;
  const auto& unfinished = lib.recovery->unfinished;
  std::vector<fs::path> folders;
  std::error_code ec;
  // An error opening or advancing the directory ends the walk, keeping the folders found so far.
  for (fs::directory_iterator it(lib.library_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    // symlink_status is used, so a link to a folder is not taken as a mod folder.
    if (!fs::is_directory(it->symlink_status(kind_ec))) continue;
    const std::string id = fsutil::file_name_string(it->path());
    if (!library::is_valid_mod_id(id) || lib.state.mods.contains(id) || lib.state.trash.contains(id)) continue;
    // A folder whose id is listed as an unfinished import is left alone.
    if (std::find(unfinished.begin(), unfinished.end(), id) != unfinished.end()) continue;
    folders.push_back(it->path());
  }
  if (folders.empty()) return 0;
  // The library's order of its folders is its ids' order: the same after every start.
  std::sort(folders.begin(), folders.end());

  // Named in the language the user reads the library in (the page's language is set only later).
  const std::string previous_lang = i18n::current_lang();
  i18n::set_lang(lib.state.settings.uiLang.value_or("en"));
  std::size_t added = 0;
  for (const fs::path& folder : folders) {
    auto mod = importer::rebuild_mod(folder);
    // A folder that rebuild_mod cannot turn into a mod is skipped and not counted.
    if (!mod) continue;
    mod->name = i18n::tr("{0} (восстановлен)", {mod->name});
    const std::string id = mod->id;
    lib.state.mods.insert_or_assign(id, std::move(*mod));
    lib.state.order.push_back(id);
    ++added;
  }
  i18n::set_lang(previous_lang);
  // When no folder could be rebuilt, nothing is saved and recovered_mods keeps its value.
  if (added == 0) return 0;
  lib.recovery->recovered_mods = added;
  library::save_state(lib);
  return added;
}

std::optional<std::string> recovered_mods_notice(const library::StateRecovery& recovery) {
  if (recovery.recovered_mods == 0) return std::nullopt;
  return i18n::tr(
      "Из папки библиотеки возвращены моды, которых не было в копии: {0}. Они выключены, к названию добавлено "
      "«(восстановлен)».",
      {i18n::plural(recovery.recovered_mods, "мод|мода|модов")});
}

}  // namespace zelv::controller

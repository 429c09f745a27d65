#include "core/texts/addon_texts.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "core/language/language.hpp"
#include "core/library/names.hpp"
#include "core/texts/english_fix.hpp"
#include "core/vpk/paths.hpp"

namespace zelv::texts {
namespace fs = std::filesystem;

namespace {

// A folder name directly inside the game folder: one component, nothing that climbs out.
bool is_plain_folder(std::string_view name) {
  return vpk::is_safe_entry_path(name) && name.find_first_of("/\\") == std::string_view::npos;
}

// Both are regular files (links not followed) of one size and one modification time.
bool same_size_and_time(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  auto sa = fs::symlink_status(a, ec);
  if (ec || !fs::is_regular_file(sa)) return false;
  auto sb = fs::symlink_status(b, ec);
  if (ec || !fs::is_regular_file(sb)) return false;
  const auto size_a = fs::file_size(a, ec);
  if (ec) return false;
  const auto size_b = fs::file_size(b, ec);
  if (ec || size_a != size_b) return false;
  const auto time_a = fs::last_write_time(a, ec);
  if (ec) return false;
  const auto time_b = fs::last_write_time(b, ec);
  return !ec && time_a == time_b;
}

}  // namespace

std::string addon_texts_folder(std::string_view game_lang) {
  return "dota_" + language::carrier_language(game_lang) + "_addons";
}

std::vector<std::string> addon_texts_folders(const library::State& state) {
  std::vector<std::string> names;
  // Never one of the game's own folders, whatever the state file says.
  if (state.addonTexts && state.addonTexts->folder && library::is_valid_game_subfolder(*state.addonTexts->folder))
    names.push_back(*state.addonTexts->folder);
  std::string current = addon_texts_folder(state.settings.gameLang);
  if (library::is_valid_game_subfolder(current) && std::find(names.begin(), names.end(), current) == names.end())
    names.push_back(std::move(current));
  return names;
}

AddonSyncInputs addon_sync_inputs(const library::State& state) {
  AddonSyncInputs in;
  in.gameDir = settings_game_dir(state.settings);
  in.gameLang = state.settings.gameLang;
  in.needed = english_fix_needed(state.settings.mount, state.settings.gameLang);
  in.stored = state.addonTexts;
  return in;
}

fsutil::FsResult<std::optional<library::AddonTexts>> sync_addon_texts(const fs::path& data_dir,
                                                                      const AddonSyncInputs& in, bool install) {
  if (!in.gameDir) return std::optional<library::AddonTexts>{};
  const fs::path& game = *in.gameDir;
  const std::string folder = addon_texts_folder(in.gameLang);
  const fs::path source = english_fix_addons_path(data_dir);

  std::vector<std::string> wanted;
  std::error_code ec;
  if (install && in.needed && is_plain_folder(folder) && fs::is_directory(source, ec))
    wanted = language::walk_files(source);
  const std::unordered_set<std::string> wanted_set(wanted.begin(), wanted.end());

  // A copy killed before its rename left its temporary file, maybe in a folder the program made and
  // no record names yet: it goes, and that folder with it when nothing else is in it.
  if (is_plain_folder(folder) && !fsutil::remove_stale_temp_files_tree(game / folder).removed.empty())
    fsutil::prune_empty_dirs(game / folder);

  // The record comes from the state file: only names that stay inside the game folder are used.
  if (in.stored && in.stored->folder && is_plain_folder(*in.stored->folder)) {
    const fs::path old_dir = game / *in.stored->folder;
    const bool same_folder = *in.stored->folder == folder;
    if (!same_folder) (void)fsutil::remove_stale_temp_files_tree(old_dir);
    for (const std::string& file : in.stored->files) {
      if (same_folder && wanted_set.contains(file)) continue;
      if (auto target = vpk::entry_target(old_dir, file)) fs::remove(*target, ec);
    }
    fsutil::prune_empty_dirs(old_dir);
  }

  for (const std::string& file : wanted) {
    const fs::path from = source / fs::path(file);
    const fs::path target = game / folder / fs::path(file);
    // Copies carry their source's time, so a copy already in place is recognised and a sync with
    // nothing changed writes nothing into the game.
    if (same_size_and_time(from, target)) continue;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(fsutil::to_fs_error(ec));
    // A kill leaves the game the old file or the new one, never a torn one.
    if (auto failed = fsutil::copy_atomic(from, target)) return std::unexpected(fsutil::to_fs_error(failed));
  }

  library::AddonTexts record;
  if (!wanted.empty()) record.folder = folder;
  record.files = std::move(wanted);
  return std::optional<library::AddonTexts>(std::move(record));
}

}  // namespace zelv::texts

#include "core/texts/addon_texts.hpp"

#include <algorithm>
#include <system_error>

#include "core/fsutil/inside.hpp"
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

bool same_bytes(const fs::path& a, const fs::path& b) {
  auto da = fsutil::sha256_file(a);
  auto db = fsutil::sha256_file(b);
  return da && db && *da == *db;
}

bool is_missing(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

void add_once(std::vector<std::string>& list, std::string item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// `folder` and the folders below it on the way to `file` (a path inside `folder`), parents first.
std::vector<std::string> dirs_on_the_way(const std::string& folder, std::string_view file) {
  std::vector<std::string> out{folder};
  for (std::size_t slash = file.find('/'); slash != std::string_view::npos; slash = file.find('/', slash + 1))
    out.push_back(folder + "/" + std::string(file.substr(0, slash)));
  return out;
}

bool holds(std::string_view dir, std::string_view path) {
  return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

std::size_t depth(std::string_view path) { return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')); }

// Nothing placed and no folder left: the record an earlier version wrote for nothing as well.
void settle(library::AddonTexts& record) {
  if (record.files.empty()) record.folder.reset();
  if (record.files.empty() && record.dirs && record.dirs->empty()) record.dirs.reset();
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

bool lists_made_dirs(const std::optional<library::AddonTexts>& record) { return record && record->dirs; }

std::vector<std::string> made_dirs(const library::AddonTexts& record) {
  if (record.dirs) return *record.dirs;
  std::vector<std::string> out;
  if (!record.folder || !library::is_valid_game_subfolder(*record.folder)) return out;
  out.push_back(*record.folder);
  for (const std::string& file : record.files)
    for (std::string& dir : dirs_on_the_way(*record.folder, file)) add_once(out, std::move(dir));
  return out;
}

AddonRemoval remove_addon_texts(const fs::path& game_dir, const std::optional<library::AddonTexts>& stored,
                                const std::unordered_set<std::string>& keep) {
  AddonRemoval out;
  if (!stored) return out;
  auto note = [&out](const fsutil::FsError& error, const fs::path& path) {
    if (out.error) return;
    out.error = error;
    out.failed = path;
  };
  // A folder on the way that is a link out of the game folder: what lies there is not deleted.
  auto outside = [&](const fs::path& folder, const fs::path& path) {
    auto inside = fsutil::check_in_game(game_dir, folder);
    if (inside) return false;
    note(inside.error(), path);
    if (!out.refused) out.refused = inside.error();
    return true;
  };

  // Paths inside the game folder of what stays: the folders above them stay too.
  std::vector<std::string> staying;
  // The record comes from the state file: only a plain folder of the game and paths inside it.
  if (stored->folder && library::is_valid_game_subfolder(*stored->folder)) {
    const std::string& name = *stored->folder;
    const fs::path folder = game_dir / fs::path(name);
    for (const std::string& file : stored->files) {
      auto target = vpk::entry_target(folder, file);
      if (!target) continue;
      if (keep.contains(file)) {
        out.record.files.push_back(file);
        continue;
      }
      std::error_code ec;
      const fs::file_type type = fs::symlink_status(*target, ec).type();
      // Gone already, or a folder: not a file the program copied.
      if (type == fs::file_type::not_found || type == fs::file_type::directory) continue;
      if (outside(target->parent_path(), *target)) {
        out.record.files.push_back(file);
        continue;
      }
      if (auto removed = fsutil::remove_path(*target); !removed) {
        note(removed.error(), *target);
        out.record.files.push_back(file);
      }
    }
    for (const std::string& file : out.record.files) staying.push_back(name + "/" + file);
    for (const std::string& file : keep) staying.push_back(name + "/" + file);
  }

  const std::vector<std::string> dirs = made_dirs(*stored);
  std::vector<std::string> deepest_first = dirs;
  std::stable_sort(deepest_first.begin(), deepest_first.end(),
                   [](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
  std::unordered_set<std::string> kept;
  for (const std::string& dir : deepest_first) {
    auto path = vpk::entry_target(game_dir, dir);
    if (!path) continue;
    const bool ours_inside = std::any_of(staying.begin(), staying.end(), [&](const auto& p) { return holds(dir, p); });
    if (ours_inside) {
      kept.insert(dir);
      staying.push_back(dir);
      continue;
    }
    std::error_code type_ec;
    const bool gone = fs::symlink_status(*path, type_ec).type() == fs::file_type::not_found;
    if (!gone && outside(*path, *path)) {
      kept.insert(dir);
      staying.push_back(dir);
      continue;
    }
    const std::error_code ec = fsutil::remove_empty_dir(*path);
    // Something the program did not put there keeps it: the folder is left to whoever did.
    if (!ec || fsutil::is_not_empty_error(ec)) continue;
    note(fsutil::to_fs_error(ec), *path);
    kept.insert(dir);
    staying.push_back(dir);
  }

  out.record.dirs.emplace();
  for (const std::string& dir : dirs)
    if (kept.contains(dir)) out.record.dirs->push_back(dir);
  if (!out.record.files.empty()) out.record.folder = stored->folder;
  settle(out.record);
  return out;
}

AddonSyncInputs addon_sync_inputs(const library::State& state) {
  AddonSyncInputs in;
  in.gameDir = settings_game_dir(state.settings);
  in.gameLang = state.settings.gameLang;
  in.needed = english_fix_needed(state.settings.mount, state.settings.gameLang);
  in.stored = state.addonTexts;
  return in;
}

namespace {

// The files of the fix's add-on copy the sync places into `folder`, paths inside it.
std::vector<std::string> wanted_files(const fs::path& source, const AddonSyncInputs& in, bool install,
                                      const std::string& folder) {
  std::error_code ec;
  if (install && in.needed && is_plain_folder(folder) && fs::is_directory(source, ec))
    return language::walk_files(source);
  return {};
}

// Every folder a text would be placed in (made through no link out of the game folder nor one
// leading nowhere), then every folder on the record a recorded file or folder would be deleted
// from (no link out of the game folder).
fsutil::FsResult<void> check_folders(const fs::path& game, const std::string& folder,
                                     const std::vector<std::string>& wanted,
                                     const std::optional<library::AddonTexts>& stored) {
  std::unordered_set<std::string> checked;
  for (const std::string& file : wanted) {
    const fs::path parent = (game / folder / fs::path(file)).parent_path();
    if (!checked.insert(parent.native()).second) continue;
    if (auto inside = fsutil::check_place_in_game(game, parent); !inside) return inside;
  }
  if (!stored) return {};
  auto check_existing = [&](const fs::path& path, const fs::path& folder_of) -> fsutil::FsResult<void> {
    if (is_missing(path) || !checked.insert(folder_of.native()).second) return {};
    return fsutil::check_in_game(game, folder_of);
  };
  if (stored->folder && library::is_valid_game_subfolder(*stored->folder)) {
    for (const std::string& file : stored->files) {
      auto target = vpk::entry_target(game / fs::path(*stored->folder), file);
      if (!target) continue;
      if (auto inside = check_existing(*target, target->parent_path()); !inside) return inside;
    }
  }
  for (const std::string& dir : made_dirs(*stored)) {
    auto path = vpk::entry_target(game, dir);
    if (!path) continue;
    if (auto inside = check_existing(*path, *path); !inside) return inside;
  }
  return {};
}

}  // namespace

fsutil::FsResult<void> check_addon_texts_folders(const fs::path& data_dir, const AddonSyncInputs& in, bool install) {
  if (!in.gameDir) return {};
  const std::string folder = addon_texts_folder(in.gameLang);
  return check_folders(*in.gameDir, folder, wanted_files(english_fix_addons_path(data_dir), in, install, folder),
                       in.stored);
}

fsutil::FsResult<std::optional<library::AddonTexts>> sync_addon_texts(const fs::path& data_dir,
                                                                      const AddonSyncInputs& in, bool install,
                                                                      const SaveAddonRecord& save_before) {
  if (!in.gameDir) return std::optional<library::AddonTexts>{};
  const fs::path& game = *in.gameDir;
  const std::string folder = addon_texts_folder(in.gameLang);
  const fs::path source = english_fix_addons_path(data_dir);

  const std::vector<std::string> wanted = wanted_files(source, in, install, folder);
  const std::unordered_set<std::string> wanted_set(wanted.begin(), wanted.end());

  // Nothing is placed or deleted while a folder it would go into is a link out of the game folder.
  if (auto checked = check_folders(game, folder, wanted, in.stored); !checked) return std::unexpected(checked.error());

  // A copy killed before its rename left its temporary file. With a record of an earlier version,
  // which named no folders, the folders that file alone kept were made by that copy: they go too.
  const bool dirs_listed = lists_made_dirs(in.stored);
  auto sweep = [&](const std::string& name) {
    if (!is_plain_folder(name) || !fsutil::really_inside(game, game / name)) return;
    if (!fsutil::remove_stale_temp_files_tree(game / name).removed.empty() && !dirs_listed)
      fsutil::prune_empty_dirs(game / name);
  };
  sweep(folder);

  // The record comes from the state file: only names that stay inside the game folder are used.
  const bool stored_plain = in.stored && in.stored->folder && is_plain_folder(*in.stored->folder);
  const bool same_folder = stored_plain && *in.stored->folder == folder;
  if (stored_plain && !same_folder) sweep(*in.stored->folder);

  // What is no longer wanted goes; a file that cannot go stays recorded while its folder is still
  // the wanted one (another folder's is forgotten: deletions never fail a sync).
  library::AddonTexts staying;
  if (in.stored) {
    AddonRemoval removal =
        remove_addon_texts(game, in.stored, same_folder ? wanted_set : std::unordered_set<std::string>{});
    // Unlike a file that cannot go, a copy behind a link out of the game stops the sync: it stays
    // recorded, and the user is told which folder keeps it.
    if (removal.refused) return std::unexpected(std::move(*removal.refused));
    staying = std::move(removal.record);
  }
  if (!same_folder) staying.files.clear();

  std::vector<std::string> placed, to_copy, new_dirs;
  const std::unordered_set<std::string> ours(staying.files.begin(), staying.files.end());
  for (const std::string& file : wanted) {
    const fs::path from = source / fs::path(file);
    const fs::path target = game / folder / fs::path(file);
    // Copies carry their source's time, so a copy already in place is recognised and a sync with
    // nothing changed writes nothing into the game.
    if (!ours.contains(file) && !is_missing(target)) {
      // A file no record names is the game's own: neither replaced nor recorded, so no removal
      // ever takes it. Unless it is the copy itself, which an earlier version killed before it
      // saved its record.
      if (same_size_and_time(from, target) && same_bytes(from, target)) placed.push_back(file);
      continue;
    }
    placed.push_back(file);
    if (same_size_and_time(from, target)) continue;
    to_copy.push_back(file);
    for (std::string& dir : dirs_on_the_way(folder, file))
      if (is_missing(game / fs::path(dir))) add_once(new_dirs, std::move(dir));
  }

  library::AddonTexts record;
  record.files = std::move(placed);
  for (const std::string& file : staying.files)
    if (!wanted_set.contains(file)) record.files.push_back(file);
  if (!record.files.empty()) record.folder = folder;
  record.dirs = staying.dirs.value_or(std::vector<std::string>{});
  for (const std::string& dir : new_dirs) add_once(*record.dirs, dir);
  settle(record);

  if (!to_copy.empty() && record != in.stored) {
    if (auto saved = save_before(record); !saved) return std::unexpected(saved.error());
  }
  for (const std::string& dir : new_dirs) {
    if (auto failed = fsutil::create_dir(game / fs::path(dir))) return std::unexpected(fsutil::to_fs_error(failed));
  }
  for (const std::string& file : to_copy) {
    // A kill leaves the game the old file or the new one, never a torn one.
    if (auto failed = fsutil::copy_atomic(source / fs::path(file), game / folder / fs::path(file)))
      return std::unexpected(fsutil::to_fs_error(failed));
  }
  return std::optional<library::AddonTexts>(std::move(record));
}

}  // namespace zelv::texts

/*
 * Measures and frees disk space for the disk page. disk_usage copies what it needs under the state
 * lock and walks the folders after releasing it. It also remembers the leftover game folders it
 * found, and clean_game accepts only a name from that list. disk_clean runs one kind of cleaning
 * under the action lock and refreshes the view on success. "updates" and "cache" are handled in
 * the registered method itself, without that lock. Measuring and cleaning both rely on
 * unused_mods, so they agree on what counts as unused.
 */
#include "features/disk.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/categories/categories.hpp"
#include "core/cleanup/stale_files.hpp"
#include "core/cleanup/webview.hpp"
#include "core/deploy/mount_folder.hpp"
#include "core/deploy/slots.hpp"
#include "core/dota/processes.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/history.hpp"
#include "core/library/incoming.hpp"
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "core/library/trash.hpp"
#include "core/randomizer/pools.hpp"
#include "core/util/ascii.hpp"
#include "features/randomizer.hpp"
#include "i18n/i18n.hpp"
#include "platform/known_folders.hpp"

namespace zelv::features {
namespace {

namespace fs = std::filesystem;
using json::append_member;

json::Value ok(bool value) { return json::Value{{"ok", value}}; }

// symlink_status keeps a link to a folder from counting as a folder; an error gives false.
bool is_directory_entry(const fs::directory_entry& e) {
  std::error_code ec;
  return e.symlink_status(ec).type() == fs::file_type::directory;
}

struct Leftover {
  std::string folder;
  std::vector<std::string> files;
  std::uint64_t size = 0;
};

// The language folders of the game other than the mount folder that hold the program's pak files.
std::vector<Leftover> leftover_folders(const fs::path& game_dir, std::string_view mount_name) {
  // A language folder equal to the mount name in any ASCII case is skipped. A folder that cannot
  // be read is skipped, and one without pak-named files is not listed, so the result may be empty.
  std::vector<Leftover> out;
  std::error_code ec;
  fs::directory_iterator it(game_dir, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!is_directory_entry(*it)) continue;
    const std::string name = fsutil::file_name_string(it->path());
    if (!cleanup::is_language_folder_name(name) || util::iequals_ascii(name, mount_name)) continue;
    Leftover left{name, {}, 0};
    std::error_code inner;
    fs::directory_iterator files(it->path(), inner);
    if (inner) continue;
    for (; files != fs::directory_iterator(); files.increment(inner)) {
      if (inner) break;
      const std::string file = fsutil::file_name_string(files->path());
      // Folders under a pak name are not the program's and are never removed, so not counted.
      if (!deploy::parse_pak_name(file) || is_directory_entry(*files)) continue;
      left.size += fsutil::dir_size(files->path());
      left.files.push_back(file);
    }
    if (!left.files.empty()) out.push_back(std::move(left));
  }
  return out;
}

// Removes `folder`, or, while a running job uses something in it, every entry it does not use.
void remove_unless_in_use(controller::ControllerState& ctl, const fs::path& folder) {
  // When no running job touches the folder, it goes whole.
  if (!ctl.in_use.touches(folder)) {
    (void)fsutil::remove_path(folder);
    return;
  }
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<fs::path> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  // Entries are gathered first so that removing them does not disturb the directory iteration.
  for (const auto& e : entries)
    if (!ctl.in_use.touches(e)) (void)fsutil::remove_path(e);
}

// True while an update is downloading or ready, so its pending files are not deleted under it.
bool update_busy(controller::ControllerState& ctl) {
  const json::Value status = ctl.update_status.get();
  if (!status.is_object()) return false;
  auto it = status.find("status");
  return it != status.end() && it->is_string() && (*it == "downloading" || *it == "ready");
}

json::Value clean_trash(controller::ControllerState& ctl) {
  auto st = ctl.lock_state();
  library::Library& lib = st->library;
  library::purge_trash(lib, -1);
  // Entries dated in the future survive the purge; their folders go with the trash folder below,
  // so their records go too: nothing may promise a mod back without its files.
  if (!lib.state.trash.empty()) {
    lib.state.trash = {};
    library::save_state(lib);
  }
  (void)fsutil::remove_path(lib.trash_dir);
  return ok(true);
}

// Deletes the unused mods named for good. The history entry is written even when nothing goes;
// its undo cannot bring the files back, only the order of the mods that remain.
json::Value clean_unused(controller::ControllerState& ctl, const json::Value& arg) {
  {
    auto st = ctl.lock_state();
    library::Library& lib = st->library;
    std::unordered_set<std::string> unused;
    // Only ids on the current unused list qualify, so a mod that became used after the page
    // measured is never deleted.
    for (const auto& item : unused_mods(lib)) unused.insert(item["id"].get<std::string>());
    // An id named twice counts once, so the entry tells how many mods went.
    std::vector<std::string> ids;
    // For ["a","a","x"] with only "a" unused, ids is ["a"] and the history entry says 1.
    if (arg.is_array())
      for (const auto& e : arg)
        if (e.is_string() && unused.erase(e.get<std::string>()) > 0) ids.push_back(e.get<std::string>());
    library::push_history(lib, i18n::tr("Удалено неиспользуемых модов: {0}", {std::to_string(ids.size())}));
    for (const auto& id : ids) {
      if (!library::trash_mod(lib, id)) continue;  // its folder stays, and so does the mod
      // The trash record is dropped only if the folder really went; otherwise the mod stays in the
      // trash and can be restored.
      if (fsutil::remove_path(lib.trash_dir / id)) lib.state.trash.erase(id);
    }
    library::save_state(lib);
  }
  // The sync is scheduled after the state lock is released.
  controller::schedule_sync(ctl, controller::kEditSyncDelayMs, false, true);
  return ok(true);
}

json::Value clean_downloads(controller::ControllerState& ctl) {
  const fs::path& data = ctl.data_dir;
  // Each folder goes whole, or entry by entry while a running job uses part of it.
  remove_unless_in_use(ctl, data / "downloads");
  remove_unless_in_use(ctl, data / ".bg-tmp");
  std::error_code ec;
  fs::directory_iterator it(data, ec);
  if (ec) return ok(true);
  std::vector<fs::path> staging;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (library::is_staging_folder_name(fsutil::file_name_string(it->path()))) staging.push_back(it->path());
  }
  // A restore's or an adoption's work folder while it runs is not a leftover.
  for (const auto& p : staging)
    if (!ctl.in_use.touches(p)) (void)fsutil::remove_path(p);
  return ok(true);
}

json::Value clean_merged(controller::ControllerState& ctl) {
  std::optional<library::Deployed> deployed;
  {
    auto st = ctl.lock_state();
    deployed = st->library.state.deployed;
  }
  // Only plain files are removed; folders on the list are skipped and removal errors are ignored.
  for (const auto& p : cleanup::unused_merged_files(ctl.data_dir / "merged", deployed)) {
    std::error_code ec;
    if (fs::symlink_status(p, ec).type() == fs::file_type::directory) continue;
    fs::remove(p, ec);
  }
  return ok(true);
}

json::Value clean_game(controller::ControllerState& ctl, const json::Value& arg) {
  // While Dota runs, nothing is removed and a toast asks the user to close it.
  if (dota::is_dota_running()) {
    controller::emit_toast(ctl.host(), i18n::tr("Сначала закрой Dota"), "error");
    return ok(false);
  }
  const std::string name = arg.is_string() ? arg.get<std::string>() : std::string();
  auto st = ctl.lock_state();
  // With no game folder there is nothing to clean, and the answer is success.
  if (!st->status.gameDir) return ok(true);
  // Only a folder the last measurement listed, and never the one the mods are mounted from now.
  const auto& listed = st->upkeep.disk_leftovers;
  if (util::iequals_ascii(name, deploy::mount_folder_name(st->library.state)) ||
      std::ranges::find(listed, name) == listed.end())
    return ok(false);
  // The pak files are removed while the state lock is held.
  cleanup::remove_stale_language_paks(fs::path(*st->status.gameDir), name);
  return ok(true);
}

}  // namespace

// A mod counts as used if any profile other than the built-in one enables it. It also counts as
// used when the randomizer is enabled and the mod's conflict group is one the randomizer draws
// from. For example, a mod disabled everywhere but sitting in a drawn group is not listed.
json::Value unused_mods(const library::Library& lib) {
  const library::State& s = lib.state;
  std::unordered_set<std::string> used;
  for (const auto& p : s.profiles)
    if (!p.builtin) used.insert(p.enabled.begin(), p.enabled.end());
  const auto mods = library::ordered_mods(lib);
  const library::RandomState random = random_state(s);
  if (random.enabled) {
    for (const auto& pool : categories::conflict_groups(mods)) {
      // Groups are matched by the section key of the pool's key.
      if (std::ranges::find(random.groups, randomizer::section_key(pool.key)) == random.groups.end()) continue;
      used.insert(pool.ids.begin(), pool.ids.end());
    }
  }
  json::Value list = json::Value::array();
  for (const library::ModRec* mod : mods) {
    if (used.contains(mod->id)) continue;
    json::Value item = json::Value::object();
    append_member(item, "id", mod->id);
    append_member(item, "name", mod->name);
    append_member(item, "size", mod->size);
    append_member(item, "category", categories::display_name(mod->category));
    list.push_back(std::move(item));
  }
  return list;
}

json::Value disk_usage(controller::ControllerState& ctl, std::uint64_t cache_size, std::uint64_t update_size) {
  std::uint64_t library_size = 0;
  std::size_t library_count = 0;
  json::Value unused;
  fs::path trash_dir;
  std::size_t trash_count = 0;
  std::optional<library::Deployed> deployed;
  std::optional<fs::path> game_dir;
  std::string mount_name;
  {
    auto st = ctl.lock_state();
    const library::Library& lib = st->library;
    // The size sums the mods returned by ordered_mods, while the count is the size of the order
    // list.
    for (const library::ModRec* mod : library::ordered_mods(lib)) library_size += mod->size;
    library_count = lib.state.order.size();
    unused = unused_mods(lib);
    trash_dir = lib.trash_dir;
    trash_count = lib.state.trash.size();
    deployed = lib.state.deployed;
    if (st->status.gameDir) game_dir = fs::path(*st->status.gameDir);
    mount_name = deploy::mount_folder_name(lib.state);
  }

  const fs::path& data = ctl.data_dir;
  std::uint64_t unused_size = 0;
  // Sums the sizes of the list just built, so the total and the list match.
  for (const auto& item : unused) unused_size += item["size"].get<std::uint64_t>();
  std::uint64_t merged_size = 0;
  for (const auto& p : cleanup::unused_merged_files(data / "merged", deployed)) merged_size += fsutil::dir_size(p);
  const std::vector<Leftover> leftovers = game_dir ? leftover_folders(*game_dir, mount_name) : std::vector<Leftover>{};

  json::Value game = json::Value::array();
  std::vector<std::string> names;
  for (const auto& l : leftovers) {
    json::Value o = json::Value::object();
    append_member(o, "folder", l.folder);
    append_member(o, "files", json::string_array(l.files));
    append_member(o, "size", l.size);
    game.push_back(std::move(o));
    names.push_back(l.folder);
  }
  // The lock is taken again briefly. Each measurement replaces the list of names clean_game will
  // accept.
  ctl.lock_state()->upkeep.disk_leftovers = std::move(names);

  json::Value o = json::Value::object();
  append_member(o, "library", json::Value{{"size", library_size}, {"count", library_count}});
  append_member(o, "unused", json::Value{{"size", unused_size}, {"list", std::move(unused)}});
  append_member(o, "trash", json::Value{{"size", fsutil::dir_size(trash_dir)}, {"count", trash_count}});
  // Covers both folders that clean_downloads empties.
  append_member(o, "downloads",
                json::Value{{"size", fsutil::dir_size(data / "downloads") + fsutil::dir_size(data / ".bg-tmp")}});
  append_member(o, "merged", json::Value{{"size", merged_size}});
  append_member(o, "cache", json::Value{{"size", cache_size}});
  append_member(o, "updates", json::Value{{"size", update_size}});
  append_member(o, "game", std::move(game));
  append_member(o, "english", json::Value{{"size", fsutil::dir_size(data / "english-fix")}});
  return o;
}

json::Value disk_clean(controller::ControllerState& ctl, std::string_view kind, const json::Value& arg) {
  // The action lock is held for the whole clean, so other actions that take it cannot run
  // alongside.
  auto action = ctl.lock_action();
  json::Value answer;
  if (kind == "trash")
    answer = clean_trash(ctl);
  else if (kind == "unused")
    answer = clean_unused(ctl, arg);
  else if (kind == "downloads")
    answer = clean_downloads(ctl);
  else if (kind == "merged")
    answer = clean_merged(ctl);
  else if (kind == "game")
    answer = clean_game(ctl, arg);
  else
    return ok(false);
  // The view is refreshed only when the clean succeeded; an unknown kind has already returned.
  if (answer["ok"] == true) controller::request_view(ctl);
  return answer;
}

void register_disk_methods(controller::MethodTable& table) {
  table.add("diskUsage", [](const controller::Call& c) {
    // Both sizes are measured here, outside the action lock.
    const std::uint64_t cache = cleanup::webview_cache_size(platform::webview_cache_dir());
    const fs::path pending = platform::updater_pending_dir();
    // An empty path means there is no pending folder, which counts as zero.
    const std::uint64_t updates = pending.empty() ? 0 : fsutil::dir_size(pending);
    return disk_usage(c.ctl, cache, updates);
  });
  table.add("diskClean", [](const controller::Call& c) {
    const std::string kind = controller::arg_string(c.args, 0);
    const json::Value arg = controller::arg_value(c.args, 1);
    if (kind == "updates") {
      // Refused while an update is downloading or ready.
      if (update_busy(c.ctl)) return ok(false);
      if (const fs::path pending = platform::updater_pending_dir(); !pending.empty())
        (void)fsutil::remove_path(pending);
      return ok(true);
    }
    if (kind == "cache") {
      // The web view holds its cache folders while it runs: the next start deletes them.
      cleanup::write_clear_cache_marker(c.ctl.data_dir);
      // The clearing callback is called only when one is set.
      if (auto clear = c.ctl.clear_web_view_data.get()) clear();
      return ok(true);
    }
    return disk_clean(c.ctl, kind, arg);
  });
}

}  // namespace zelv::features

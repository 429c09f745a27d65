#include "features/backups.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/user_texts.hpp"
#include "controller/runtime/settings_effects.hpp"
#include "controller/runtime/settings_patch.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/backup/export.hpp"
#include "core/backup/manifest.hpp"
#include "core/backup/snapshots.hpp"
#include "core/importer/import_path.hpp"
#include "core/importer/mod_builder.hpp"
#include "core/importer/zip.hpp"
#include "core/library/incoming.hpp"
#include "core/library/history.hpp"
#include "core/library/load.hpp"
#include "core/library/names.hpp"
#include "core/library/profile_record.hpp"
#include "core/library/settings_record.hpp"
#include "core/util/utf8.hpp"
#include "core/vpk/paths.hpp"
#include "i18n/i18n.hpp"
#include "platform/known_folders.hpp"
#include "platform/local_time.hpp"

namespace zelv::features {
namespace fs = std::filesystem;
using controller::ControllerState;
using fsutil::FsError;
using fsutil::FsResult;

namespace {

constexpr std::size_t kProfileNameMax = 40;  // characters

json::Value failure(const std::string& error) { return json::Value{{"ok", false}, {"error", error}}; }

// ---- settings a backup may bring --------------------------------------------------------------

// The backup's settings held to the rules a change by the user is held to; what breaks them is
// dropped. The game folder, the update server and autostart belong to this computer and never
// come from a backup.
json::Value restorable_settings(const json::Value& portable) {
  json::Value clean = controller::clean_settings_patch(portable);
  clean.erase("updateUrl");
  clean.erase("autostart");
  if (!portable.is_object()) return clean;
  // Only a backup carries these two: the mount folder (one plain folder name of the game folder)
  // and the marker of the look migration.
  if (auto it = portable.find("modFolder");
      it != portable.end() && it->is_string() && library::is_valid_mod_folder(it->get_ref<const std::string&>()))
    clean["modFolder"] = *it;
  if (auto it = portable.find("look21"); it != portable.end() && it->is_boolean()) clean["look21"] = *it;
  return clean;
}

// ---- restore ----------------------------------------------------------------------------------

using IdMap = std::unordered_map<std::string, std::string>;

// The ids of `order` that are in `wanted`, in `order`'s sequence.
std::vector<std::string> in_order(const std::vector<std::string>& order,
                                  const std::unordered_set<std::string>& wanted) {
  std::vector<std::string> out;
  for (const auto& id : order)
    if (wanted.contains(id)) out.push_back(id);
  return out;
}

std::string profile_name(const std::string& name) { return std::string(util::utf8_prefix(name, kProfileNameMax)); }

// The order, profiles and active profile the backup asks for, on the state as it is now.
void merge_order_and_profiles(library::State& state, const backup::Manifest& m, const IdMap& id_map) {
  std::vector<std::string> order = backup::filter_known_ids(id_map, m.order);
  std::unordered_set<std::string> placed(order.begin(), order.end());
  for (const auto& id : state.order)
    if (placed.insert(id).second) order.push_back(id);
  for (const auto& [id, mod] : state.mods)
    if (placed.insert(id).second) order.push_back(id);
  state.order = order;

  for (const auto& bp : m.profiles) {
    if (!backup::is_backup_id(bp.id)) continue;
    const std::vector<std::string> wanted_list = backup::filter_known_ids(id_map, bp.enabled);
    const std::unordered_set<std::string> wanted(wanted_list.begin(), wanted_list.end());
    auto it = std::find_if(state.profiles.begin(), state.profiles.end(),
                           [&](const library::Profile& p) { return p.id == bp.id; });
    if (it == state.profiles.end()) {
      if (bp.builtin) continue;
      library::Profile fresh;
      fresh.id = bp.id;
      fresh.name = bp.name.empty() ? i18n::tr("Профиль") : profile_name(bp.name);
      auto first_builtin = std::find_if(state.profiles.begin(), state.profiles.end(),
                                        [](const library::Profile& p) { return p.builtin; });
      const auto at = first_builtin == state.profiles.end() ? state.profiles.begin() : first_builtin;
      it = state.profiles.insert(at, std::move(fresh));
    }
    if (it->builtin) continue;
    if (!bp.name.empty()) it->name = profile_name(bp.name);
    it->enabled = in_order(order, wanted);
  }
  for (auto& p : state.profiles) {
    const std::unordered_set<std::string> on(p.enabled.begin(), p.enabled.end());
    p.enabled = in_order(order, on);
  }
  if (std::any_of(state.profiles.begin(), state.profiles.end(),
                  [&](const library::Profile& p) { return p.id == m.activeProfile; }))
    state.activeProfile = m.activeProfile;
}

void merge_settings(library::State& state, const backup::Manifest& m) {
  const json::Value clean = restorable_settings(backup::portable_settings(m.settings));
  json::Value merged = library::settings_to_value(state.settings);
  for (const auto& [key, value] : clean.items()) merged[key] = value;
  if (auto settings = library::settings_from_value(merged)) state.settings = std::move(*settings);
  if (m.console) state.console = m.console;
  if (m.random) state.random = m.random;
}

// `id` when neither a folder of the library nor a trashed mod has it, else a new id of the program's.
std::string free_mod_id(const library::Library& lib, const std::string& id) {
  auto taken = [&](const std::string& candidate) {
    std::error_code ec;
    return lib.state.mods.contains(candidate) || lib.state.trash.contains(candidate) ||
           fs::exists(fs::symlink_status(lib.library_dir / candidate, ec));
  };
  std::string free = id;
  while (taken(free)) free = fsutil::new_id("m");
  return free;
}

// A restored mod is checked as an import checks what it builds: each unit's directory file must be
// a VPK tree whose archives are all among the unit's parts.
FsResult<void> check_restored_units(const library::ModRec& mod, const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return {};  // nothing of it was restored
  for (const library::Unit& unit : mod.units) {
    const std::string base = vpk::archive_base(folder / unit.dir);
    auto tree = importer::read_unit_tree(folder / unit.dir, unit.dir, [&](std::uint16_t index) {
      const fs::path part = vpk::archive_path(base, index);
      std::error_code part_ec;
      return std::ranges::find(unit.parts, fsutil::file_name_string(part)) != unit.parts.end() &&
             fs::is_regular_file(fs::symlink_status(part, part_ec));
    });
    if (!tree) return std::unexpected(std::move(tree.error()));
  }
  return {};
}

fs::path restore_folder(const fs::path& data_dir) {
  return data_dir / (".restore-" + std::to_string(fsutil::now_ms()));
}

}  // namespace

// ---- export -----------------------------------------------------------------------------------

json::Value backup_export(ControllerState& ctl, const fs::path& target) {
  const controller::TaskHandle task = controller::start_task(ctl, i18n::tr("Сохраняю резервную копию"));
  library::State state;
  {
    auto st = ctl.lock_state();
    state = st->library.state;
  }
  const backup::Manifest manifest = backup::manifest_of(state, ctl.version, fsutil::now_ms());
  FsResult<std::uint64_t> size = [&]() -> FsResult<std::uint64_t> {
    auto plan = backup::plan_export(ctl.library_dir, manifest);
    if (!plan) return std::unexpected(plan.error());
    backup::ExportOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
      controller::task_progress(ctl, task.id, done, total);
    };
    options.cancelled = [&] { return task.cancelled(); };
    return backup::write_backup(target, manifest, *plan, options);
  }();
  controller::finish_task(ctl, task.id);
  if (!size) {
    if (size.error().kind != fsutil::FsErrorKind::Cancelled)
      controller::emit_toast(ctl.host(), controller::error_text(size.error()), "error");
    return failure(size.error().text);
  }
  controller::emit_toast(
      ctl.host(),
      i18n::tr("Копия сохранена: {0} · {1}", {fsutil::file_name_string(target), controller::human_size(*size)}),
      "success");
  return json::Value{{"ok", true}, {"mods", manifest.mods.size()}, {"size", *size}};
}

// ---- inspection -------------------------------------------------------------------------------

json::Value backup_info(ControllerState& ctl, const std::string& path) {
  // The archive is read before the state lock is taken: a large manifest must not hold up views.
  auto listing = importer::open_zip(fs::path(path));
  if (!listing) return failure(listing.error().text);
  auto manifest = backup::read_manifest(*listing);
  if (!manifest) return failure(manifest.error().text);
  std::error_code ec;
  const std::uint64_t size = fs::file_size(fs::path(path), ec);
  if (ec) return failure(fsutil::to_fs_error(ec).text);

  std::size_t new_mods = 0;
  {
    auto st = ctl.lock_state();
    const auto& mods = st->library.state.mods;
    std::unordered_set<std::string> fingerprints;
    for (const auto& [id, mod] : mods) fingerprints.insert(mod.fingerprint);
    for (const auto& mod : manifest->mods)
      if (!mods.contains(mod.id) && !fingerprints.contains(mod.fingerprint)) ++new_mods;
  }
  json::Value profiles = json::Value::array();
  for (const auto& p : manifest->profiles)
    if (!p.builtin) profiles.push_back(p.name);
  json::Value answer = json::Value::object();
  answer["createdAt"] = manifest->createdAt;
  answer["version"] = manifest->version;
  answer["mods"] = manifest->mods.size();
  answer["newMods"] = new_mods;
  answer["profiles"] = std::move(profiles);
  answer["size"] = size;
  answer["ok"] = true;
  answer["file"] = path;
  return answer;
}

// ---- restore ----------------------------------------------------------------------------------

FsResult<RestoreOutcome> restore_backup(ControllerState& ctl, const fs::path& path, const controller::TaskHandle& task,
                                        bool with_settings) {
  // Phase 1: the undo step and what the library holds now.
  std::unordered_set<std::string> library_ids;
  std::unordered_map<std::string, std::string> by_fingerprint;
  {
    auto st = ctl.lock_state();
    library::push_history(st->library, i18n::tr("Восстановление из копии"));
    for (const auto& [id, mod] : st->library.state.mods) {
      library_ids.insert(id);
      by_fingerprint[mod.fingerprint] = id;
    }
  }

  // Phase 2, without the state lock: the new mods' files into a folder of their own.
  auto listing = importer::open_zip(path);
  if (!listing) return std::unexpected(listing.error());
  auto manifest = backup::read_manifest(*listing);
  if (!manifest) return std::unexpected(manifest.error());
  const backup::Manifest& m = *manifest;

  IdMap id_map;
  std::vector<const library::ModRec*> to_add;
  std::unordered_set<std::string> adding;
  for (const auto& mod : m.mods) {
    if (!backup::is_backup_id(mod.id)) continue;
    if (library_ids.contains(mod.id)) {
      id_map[mod.id] = mod.id;
    } else if (auto it = by_fingerprint.find(mod.fingerprint); !mod.fingerprint.empty() && it != by_fingerprint.end()) {
      id_map[mod.id] = it->second;
    } else if (library::has_valid_names(mod) && adding.insert(mod.id).second) {
      // A record whose unit or preview names could lead out of its folder is never taken in.
      to_add.push_back(&mod);
    }
  }

  struct Planned {
    const importer::ArchiveEntry* entry;
    backup::LibraryEntry where;
  };
  std::vector<Planned> planned;
  std::unordered_map<std::string, std::vector<importer::ArchiveEntry>> listed;
  std::uint64_t total_bytes = 0;
  for (const auto& e : listing->entries) {
    auto where = backup::library_entry(e.path);
    if (!where || !adding.contains(where->mod_id)) continue;
    if (auto info = listing->archive->member_info(*e.zip_index); !info || info->link) continue;
    total_bytes += e.size;
    listed[where->mod_id].push_back(e);
    planned.push_back({&e, std::move(*where)});
  }
  // Each mod is held to what an import of it may bring, on the listing before anything is written
  // and while it is copied.
  for (const auto& [id, entries] : listed)
    if (importer::listed_too_large(entries)) return std::unexpected(importer::too_large_error());

  const fs::path staging = restore_folder(ctl.data_dir);
  // The disk cleanup leaves the work folder alone while the restore runs.
  const auto staging_mark = ctl.in_use.mark(staging);
  auto drop_staging = [&] { (void)fsutil::remove_path(staging); };
  std::unordered_map<std::string, importer::CopyBudget> budgets;
  std::uint64_t done_bytes = 0;
  for (const auto& p : planned) {
    fs::path dest = staging / p.where.mod_id;
    for (const auto& part : p.where.parts) dest /= part;
    if (auto r = importer::copy_entry(listing->archive.get(), *p.entry, dest, budgets[p.where.mod_id], nullptr); !r) {
      drop_staging();
      return std::unexpected(r.error());
    }
    done_bytes += p.entry->size;
    controller::task_progress(ctl, task.id, done_bytes, total_bytes);
  }
  listing->archive.reset();
  for (const library::ModRec* mod : to_add) {
    if (auto r = check_restored_units(*mod, staging / mod->id); !r) {
      drop_staging();
      return std::unexpected(r.error());
    }
  }

  // Phase 3, under the state lock: the folders into the library, then the records and the rest.
  auto st = ctl.lock_state();
  library::Library& lib = st->library;
  std::error_code ec;
  fs::create_directories(lib.library_dir, ec);
  struct Moved {
    std::string from_id;  // its folder's name in the restore folder
    library::ModRec mod;  // under the id it has in the library
  };
  std::vector<Moved> moved;
  FsResult<void> moving;
  for (const library::ModRec* mod : to_add) {
    const fs::path from = staging / mod->id;
    if (!fs::is_directory(fs::symlink_status(from, ec))) continue;  // the backup held no files of it
    if (lib.state.mods.contains(mod->id)) {                         // arrived meanwhile: the library's stays
      id_map[mod->id] = mod->id;
      continue;
    }
    // A folder of that name that no record holds (or a trashed mod's id) is not the backup's to
    // take: the mod comes in under a new id instead, and the folder stays as it is.
    const std::string id = free_mod_id(lib, mod->id);
    const fs::path to = lib.library_dir / id;
    // Marked first: a kill before the state below is saved leaves no folder that nothing names.
    if (auto marked = library::mark_incoming(lib.library_dir, id); !marked) {
      moving = std::unexpected(marked.error());
      break;
    }
    if (auto err = fsutil::rename_with_retry(from, to)) {
      library::unmark_incoming(lib.library_dir, id);
      moving = std::unexpected(fsutil::to_fs_error(err));
      break;
    }
    library::ModRec rec = *mod;
    rec.id = id;
    moved.push_back({mod->id, std::move(rec)});
  }
  if (!moving) {
    // Nothing of a restore that cannot finish stays: the folders moved so far go back, and no
    // record was taken in, so no later save can write a half-restored library.
    for (const Moved& m : moved) {
      const fs::path in_library = lib.library_dir / m.mod.id;
      // A folder that can go neither back nor away keeps its mark: the next start removes it.
      if (!fsutil::rename_with_retry(in_library, staging / m.from_id) || fsutil::remove_path(in_library))
        library::unmark_incoming(lib.library_dir, m.mod.id);
    }
    st.unlock();
    drop_staging();
    return std::unexpected(moving.error());
  }

  RestoreOutcome outcome;
  outcome.total = m.mods.size();
  for (Moved& one : moved) {
    id_map[one.from_id] = one.mod.id;
    outcome.added.push_back(one.mod.name);
    std::string id = one.mod.id;
    lib.state.mods.insert_or_assign(std::move(id), std::move(one.mod));
  }
  merge_order_and_profiles(lib.state, m, id_map);
  if (with_settings) merge_settings(lib.state, m);
  lib.paths_cache.clear();
  library::save_state(lib);
  st.unlock();
  drop_staging();
  return outcome;
}

json::Value backup_import(ControllerState& ctl, const std::string& path, bool with_settings) {
  const controller::TaskHandle task = controller::start_task(ctl, i18n::tr("Восстанавливаю из копии"));
  FsResult<RestoreOutcome> outcome = [&] {
    auto action = ctl.lock_action();
    return restore_backup(ctl, fs::path(path), task, with_settings);
  }();
  controller::finish_task(ctl, task.id);
  if (!outcome) {
    controller::emit_toast(ctl.host(), controller::error_text(outcome.error()), "error");
    return failure(outcome.error().text);
  }
  controller::schedule_sync(ctl, 0, false, true);
  controller::schedule_health_check(ctl, 4000);
  controller::request_view(ctl);
  const std::string toast =
      outcome->added.empty() ? i18n::tr("Восстановлено. Все моды из копии уже были на месте")
                             : i18n::tr("Восстановлено. Добавлено модов: {0}", {std::to_string(outcome->added.size())});
  controller::emit_toast(ctl.host(), toast, "success");
  json::Value answer = json::Value::object();
  answer["ok"] = true;
  answer["added"] = json::string_array(outcome->added);
  answer["total"] = outcome->total;
  return answer;
}

// ---- daily copies -----------------------------------------------------------------------------

json::Value auto_backups(const fs::path& data_dir) {
  const fs::path folder = data_dir / "backups";
  std::vector<std::string> names = backup::snapshot_names(folder);
  std::reverse(names.begin(), names.end());
  json::Value items = json::Value::array();
  for (const auto& name : names) {
    auto value = fsutil::read_json_file(folder / name);
    if (!value || !value->is_object()) continue;
    const json::Value* profiles = json::member(*value, "profiles");
    if (!profiles || !profiles->is_array()) continue;
    const json::Value* mods = json::member(*value, "mods");
    std::size_t user_profiles = 0;
    for (const auto& p : *profiles) {
      const json::Value* builtin = p.is_object() ? json::member(p, "builtin") : nullptr;
      if (!(builtin && builtin->is_boolean() && builtin->get<bool>())) ++user_profiles;
    }
    json::Value item = json::Value::object();
    item["id"] = name;
    item["day"] = name.substr(6, 10);
    item["mods"] = mods && mods->is_object() ? mods->size() : 0;
    item["profiles"] = user_profiles;
    items.push_back(std::move(item));
  }
  return items;
}

json::Value restore_auto_backup(ControllerState& ctl, const std::string& id) {
  const json::Value refused{{"ok", false}};
  auto action = ctl.lock_action();
  if (!backup::is_snapshot_name(id)) return refused;
  auto value = fsutil::read_json_file(ctl.data_dir / "backups" / id);
  if (!value || !value->is_object()) return refused;
  library::Snapshot snap;
  const json::Value* order = json::member(*value, "order");
  if (!order || !order->is_array()) return refused;
  for (const auto& e : *order) {
    if (!e.is_string()) return refused;
    snap.order.push_back(e.get<std::string>());
  }
  const json::Value* profiles = json::member(*value, "profiles");
  if (!profiles) return refused;
  auto read = library::read_profile(*profiles);
  if (!read) return refused;
  snap.profiles = std::move(*read);
  const json::Value* active = json::member(*value, "activeProfile");
  snap.activeProfile = active && active->is_string() ? active->get<std::string>() : "main";
  const std::string day = id.substr(6, 10);
  {
    auto st = ctl.lock_state();
    library::push_history(st->library, i18n::tr("Список модов за {0}", {day}));
    (void)library::apply_snapshot(st->library, snap);
  }
  controller::after_edit(ctl);
  controller::emit_toast(ctl.host(), i18n::tr("Порядок, профили и включённые моды — как {0}", {day}), "success");
  return json::Value{{"ok", true}};
}

// ---- methods ----------------------------------------------------------------------------------

void register_backup_methods(controller::MethodTable& table) {
  table.add("backupInfo", [](const controller::Call& c) {
    const std::string path = controller::arg_string(c.args, 0);
    std::error_code ec;
    (void)fs::status(fs::path(path), ec);
    if (path.empty() || ec) return json::Value{{"ok", false}};
    return backup_info(c.ctl, path);
  });
  table.add("backupImport", [](const controller::Call& c) {
    const std::string path = controller::arg_string(c.args, 0);
    const bool with_settings =
        !(c.args.is_array() && c.args.size() > 1 && c.args[1].is_boolean() && !c.args[1].get<bool>());
    auto ui_lang = [&] { return c.ctl.lock_state()->library.state.settings.uiLang; };
    const std::optional<std::string> before = ui_lang();
    json::Value answer = backup_import(c.ctl, path, with_settings);
    const std::optional<std::string> after = ui_lang();
    // A restore that changed the interface language reloads the page in it, as a change by the user does.
    if (after && after != before) controller::switch_ui_lang(c.ctl, *after);
    return answer;
  });
  table.add("autoBackups", [](const controller::Call& c) { return auto_backups(c.ctl.data_dir); });
  table.add("restoreAutoBackup",
            [](const controller::Call& c) { return restore_auto_backup(c.ctl, controller::arg_string(c.args, 0)); });
}

std::string today_string(std::chrono::year_month_day date) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::string today_string() { return today_string(platform::local_date(std::chrono::system_clock::now())); }

void register_backup_window_methods(controller::MethodTable& table, std::shared_ptr<controller::ShellServices> shell) {
  static const std::array<std::string, 1> kExtensions{"zelvbak"};
  table.add("backupExport", [shell](const controller::Call& c) {
    const fs::path folder = platform::documents_dir();
    auto target = shell->save_file(i18n::tr("Сохранить резервную копию"), i18n::tr("Резервная копия Zelvora"),
                                   kExtensions, folder, "Zelvora " + today_string() + ".zelvbak");
    if (!target) return json::Value{{"ok", false}};
    return backup_export(c.ctl, *target);
  });
  table.add("backupPick", [shell](const controller::Call& c) {
    auto files =
        shell->pick_files(i18n::tr("Восстановить из копии"), i18n::tr("Резервная копия Zelvora"), kExtensions, false);
    if (files.empty()) return json::Value();
    return backup_info(c.ctl, fsutil::path_string(files.front()));
  });
}

}  // namespace zelv::features

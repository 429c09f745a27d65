#include "controller/library/import.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <unordered_set>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/user_texts.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/categories/categories.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/history.hpp"
#include "core/library/incoming.hpp"
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kHealthAfterImportMs = 4000;

// The name a path goes by in task titles and error lines.
std::string path_label(const fs::path& path) {
  std::string name = fsutil::file_name_string(path);
  return name.empty() ? fsutil::path_string(path) : name;
}

void replace_id(std::vector<std::string>& ids, const std::string& from, const std::string& to) {
  std::replace(ids.begin(), ids.end(), from, to);
}

// Links the old id to the new one. Links that led to the old id are moved on to the new one, so
// every chain stays one link long however often a mod is updated (the resolver follows only a
// few links).
void link_alias(library::State& state, const std::string& old_id, const std::string& new_id) {
  for (auto& [from, to] : state.aliases)
    if (to == old_id) to = new_id;
  state.aliases[old_id] = new_id;
  state.aliases.erase(new_id);
}

// The outcome's mods that the library does not hold yet, counted by distinct fingerprint (two
// mods of one import with the same content add one).
std::size_t count_new(const library::Library& lib, const std::vector<library::ModRec>& mods) {
  std::unordered_set<std::string> seen;
  std::size_t n = 0;
  for (const auto& m : mods)
    if (!library::find_mod_by_fingerprint(lib.state.mods, m.fingerprint) && seen.insert(m.fingerprint).second) ++n;
  return n;
}

// Switches off every other enabled mod of the mod's category, whatever its category source, and
// answers their names.
std::vector<std::string> switch_off_others(library::Library& lib, const std::string& id) {
  const library::ModRec* mod = library::mod_by_id(lib, id);
  if (!mod) return {};
  const std::string category = mod->category;
  std::vector<std::string> others;
  for (const library::ModRec* m : library::enabled_mods(lib))
    if (m->id != id && m->category == category) others.push_back(m->id);
  std::vector<std::string> names;
  for (const std::string& other : others) {
    const std::string name = library::mod_by_id(lib, other)->name;
    if (library::set_enabled(lib, other, false)) names.push_back(name);
  }
  return names;
}

}  // namespace

AddedMods add_imported_mods(ControllerState& ctl, importer::ImportOutcome outcome,
                            const std::optional<std::string>& replace,
                            std::optional<std::string_view> sole_in_category) {
  AddedMods result;
  std::vector<std::string> info_toasts;
  std::vector<std::string> duplicates;  // folders of this import, on their way in
  std::vector<fs::path> replaced;       // folders of mods the library held
  {
    auto action = ctl.lock_action();
    auto st = ctl.lock_state();
    library::Library& lib = st->library;
    library::State& s = lib.state;

    const std::size_t fresh = replace ? outcome.mods.size() : count_new(lib, outcome.mods);
    if (fresh > 0) {
      std::string label;
      if (replace) {
        const library::ModRec* old = library::mod_by_id(lib, *replace);
        label = i18n::tr("Обновлён «{0}»", {old ? old->name : outcome.mods.front().name});
      } else if (fresh == 1) {
        auto it = std::find_if(outcome.mods.begin(), outcome.mods.end(), [&](const library::ModRec& m) {
          return !library::find_mod_by_fingerprint(s.mods, m.fingerprint);
        });
        label = i18n::tr("Добавлен «{0}»", {it->name});
      } else {
        label = i18n::tr("Добавлено модов: {0}", {fmt::format("{}", fresh)});
      }
      library::push_history(lib, label);
    }

    for (auto& mod : outcome.mods) {
      if (!replace) {
        if (const library::ModRec* held = library::find_mod_by_fingerprint(s.mods, mod.fingerprint)) {
          result.dupes.push_back(held->name);
          duplicates.push_back(mod.id);
          continue;
        }
      }
      const library::ModRec* old = replace ? library::mod_by_id(lib, *replace) : nullptr;
      if (old) {
        const std::string old_id = old->id;
        const std::string new_id = mod.id;
        mod.addedAt = old->addedAt;
        mod.updatedAt = fsutil::now_ms();
        if (mod.name.empty()) mod.name = old->name;
        result.added.push_back(mod.name);
        s.mods.insert_or_assign(new_id, std::move(mod));
        replace_id(s.order, old_id, new_id);
        for (auto& p : s.profiles) replace_id(p.enabled, old_id, new_id);
        link_alias(s, old_id, new_id);
        s.mods.erase(old_id);
        lib.paths_cache.erase(old_id);
        library::save_state(lib);
        replaced.push_back(lib.library_dir / old_id);
        continue;
      }
      result.added.push_back(mod.name);
      const std::string id = mod.id;
      const bool sole = sole_in_category && mod.category == *sole_in_category;
      std::vector<library::ModRec> one;
      one.push_back(std::move(mod));
      auto switched_off = library::add_mods(lib, std::move(one));
      if (sole && library::is_enabled(lib, id)) {
        for (std::string& name : switch_off_others(lib, id)) switched_off.push_back(std::move(name));
      }
      // An update whose old mod is gone is added as new, without telling what it switched off.
      if (!replace && !switched_off.empty())
        info_toasts.push_back(i18n::tr(switched_off.size() > 1
                                           ? "Выключены «{0}» — в этой категории работает только один мод"
                                           : "Выключен «{0}» — в этой категории работает только один мод",
                                       {i18n::join_quoted(switched_off)}));
    }
    st.unlock();
    if (!result.added.empty()) {
      schedule_sync(ctl, kEditSyncDelayMs, false, true);
      schedule_health_check(ctl, kHealthAfterImportMs);
    }
    request_view(ctl);
  }
  // No record names these folders any more: deleting them needs no lock.
  for (const auto& id : duplicates) (void)library::remove_unrecorded(ctl.library_dir, id);
  for (const auto& folder : replaced) (void)fsutil::remove_path(folder);

  for (const auto& text : info_toasts) emit_toast(ctl.host(), text, "info");
  for (const auto& text : outcome.warnings) emit_toast(ctl.host(), text, "info");
  if (!result.dupes.empty())
    emit_toast(ctl.host(), i18n::tr("Уже есть в списке: {0}", {fmt::format("{}", fmt::join(result.dupes, ", "))}),
               "info");
  return result;
}

std::string import_error_text(const fsutil::FsError& error) {
  if (error.kind == fsutil::FsErrorKind::NotFound) return i18n::tr("Файл не найден");
  return error_text(error);
}

json::Value import_paths(ControllerState& ctl, const std::vector<fs::path>& paths,
                         const std::optional<std::string>& hint, const ImportWatch* watch) {
  std::vector<std::string> added, dupes, errors;
  const bool use_hint = hint && categories::is_known(*hint);
  for (const auto& path : paths) {
    const std::string name = path_label(path);
    TaskScope task(ctl, i18n::tr("Добавляю {0}", {name}));
    importer::ImportOptions options;
    options.cancelled = [&] {
      if (watch && watch->on_copy) watch->on_copy(task.handle());
      return task.cancelled() || ctl.shutting_down();
    };
    // The copy may take minutes for a large mod: it holds no lock, and the mods it builds are
    // private folders no record names until they are added below.
    auto outcome = importer::import_path(path, ctl.library_dir, std::move(options));
    if (!outcome) {
      if (outcome.error().kind != fsutil::FsErrorKind::Cancelled)
        errors.push_back(fmt::format("{}: {}", name, import_error_text(outcome.error())));
      continue;
    }
    // A cancel that comes after the last copy still means nothing of this path is wanted.
    if (task.cancelled()) {
      for (const auto& m : outcome->mods) (void)library::remove_unrecorded(ctl.library_dir, m.id);
      continue;
    }
    if (use_hint && outcome->mods.size() == 1) {
      outcome->mods[0].category = *hint;
      outcome->mods[0].categorySource = "user";
    }
    AddedMods r = add_imported_mods(ctl, std::move(*outcome), std::nullopt);
    added.insert(added.end(), r.added.begin(), r.added.end());
    dupes.insert(dupes.end(), r.dupes.begin(), r.dupes.end());
  }

  if (!errors.empty()) emit_toast(ctl.host(), fmt::format("{}", fmt::join(errors, "\n")), "error");
  if (added.size() == 1) {
    emit_toast(ctl.host(), i18n::tr("Добавлен «{0}»", {added[0]}), "success");
  } else if (added.size() > 1) {
    emit_toast(ctl.host(), i18n::tr("Добавлено модов: {0}", {fmt::format("{}", added.size())}), "success");
  }
  json::Value answer = json::Value::object();
  answer["added"] = json::Value(added);
  answer["dupes"] = json::Value(dupes);
  answer["errors"] = json::Value(errors);
  return answer;
}

}  // namespace zelv::controller

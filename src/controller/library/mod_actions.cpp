/*
 * Carries out the page's edits to library mods and the read-only detail sheet, and binds them to
 * method names. Each edit holds the action lock for its whole run and the state lock only while it
 * reads and changes the library. As a result, after_edit runs with the state lock released but the
 * action lock still held. toggle_mod and remove_mod send their toasts only after both locks are
 * gone, so their results are kept in variables declared outside the lock scopes. mod_details reads
 * file lists from disk before it takes the state lock.
 */
#include "controller/library/mod_actions.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/library/user_names.hpp"
#include "controller/library/mod_paths.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/history.hpp"
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "core/library/trash.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace {

using json::append_member;

// The ids of `order` that are in `members`, in the order's order.
std::vector<std::string> filter_in_order(const std::vector<std::string>& order,
                                         const std::vector<std::string>& members) {
  // The set holds views into `members`. erase succeeds only the first time an id is met, so an id
  // repeated in the order is emitted once, and members missing from the order are dropped.
  // Example: order [a, b, c] and members [c, a, x] give [a, c].
  std::unordered_set<std::string_view> set(members.begin(), members.end());
  std::vector<std::string> out;
  out.reserve(members.size());
  for (const auto& id : order)
    if (set.erase(id)) out.push_back(id);
  return out;
}

}  // namespace

json::Value toggle_mod(ControllerState& ctl, const std::string& id, bool on) {
  // Declared outside the locks so that the toast and the answer can be built after both are
  // released.
  std::expected<library::EnableChange, std::string> result;
  {
    auto action = ctl.lock_action();
    bool changed = false;
    {
      auto st = ctl.lock_state();
      library::Library& lib = st->library;
      // A copy taken before the change, so `changed` compares whole lists: switching one mod on
      // may also switch off others of its single-slot category.
      const std::vector<std::string> before = library::active_profile(lib).enabled;
      const library::ModRec* mod = library::mod_by_id(lib, id);
      // An undo step is recorded only for a known mod whose state would change, and never for a
      // switch-on in the built-in profile. Calls that set_enabled refuses or that change nothing
      // leave the history alone.
      if (mod && library::is_enabled(lib, id) != on && !(on && library::active_profile(lib).builtin))
        library::push_history(lib, i18n::tr(on ? "Включён «{0}»" : "Выключен «{0}»", {mod->name}));
      result = library::set_enabled(lib, id, on);
      // A failed call counts as unchanged even if `result` is an error, so after_edit is skipped
      // for it.
      changed = result && library::active_profile(lib).enabled != before;
    }
    if (result) after_edit(ctl, changed);
  }

  if (!result) {
    emit_toast(ctl.host(), result.error(), "error");
    return json::Value{{"error", result.error()}};
  }
  // Example: switching on a mod of a single-slot category where two others were on names both of
  // them, so the plural text is chosen.
  const auto& names = result->auto_disabled;
  if (!names.empty())
    emit_toast(ctl.host(),
               i18n::tr(names.size() > 1 ? "Выключены «{0}» — {1}: работает только один мод"
                                         : "Выключен «{0}» — {1}: работает только один мод",
                        {i18n::join_quoted(names), result->category}),
               "info");
  json::Value answer = json::Value::object();
  // autoDisabled is always present, possibly as an empty array.
  append_member(answer, "autoDisabled", json::string_array(names));
  append_member(answer, "category", result->category);
  return answer;
}

void set_all_mods(ControllerState& ctl, bool on) {
  auto action = ctl.lock_action();
  {
    auto st = ctl.lock_state();
    library::Library& lib = st->library;
    // The step is recorded in every case, so the page's undo always has the press to take back.
    library::push_history(lib, i18n::tr(on ? "Включены все моды" : "Выключены все моды"));
    // Switching off empties the enabled list in any profile, the built-in one included; switching
    // on in the built-in profile leaves the list and the saved state as they were.
    if (!(on && library::active_profile(lib).builtin)) {
      std::vector<std::string> next;
      if (on) {
        // The walk starts from the whole global order and hands out the next id to enable until
        // none is left. Later mods of a single-slot category that already has one are passed over.
        library::OnePerCategoryWalk walk;
        walk.remaining = lib.state.order;
        while (auto id = library::next_one_per_exclusive_category(lib, walk)) next.push_back(std::move(*id));
      }
      library::active_profile_mut(lib).enabled = std::move(next);
      library::save_state(lib);
    }
  }
  after_edit(ctl);
}

void rename_mod(ControllerState& ctl, const std::string& id, std::string_view name) {
  auto action = ctl.lock_action();
  {
    auto st = ctl.lock_state();
    library::Library& lib = st->library;
    // Trimmed and cut to kModNameMax. A name that is empty after trimming, an unknown id, or a
    // name equal to the current one saves nothing, but after_edit still runs.
    std::string clean = trimmed_name(name, kModNameMax);
    library::ModRec* mod = library::mod_by_id_mut(lib, id);
    if (!clean.empty() && mod && mod->name != clean) {
      mod->name = std::move(clean);
      library::save_state(lib);
    }
  }
  after_edit(ctl);
}

void remove_mod(ControllerState& ctl, const std::string& id_arg) {
  const std::string id = id_arg;
  std::optional<std::string> failure;
  {
    auto action = ctl.lock_action();
    {
      auto st = ctl.lock_state();
      library::Library& lib = st->library;
      if (const library::ModRec* mod = library::mod_by_id(lib, id)) {
        // The step is recorded before the change; should the move fail, it is taken back whole,
        // with the oldest entry a full history dropped for it.
        std::optional<library::HistoryEntry> oldest;
        // The rollback below erases the front entry, which is the one just pushed, and appends
        // this saved entry. The history thus returns to its former length and order even when the
        // push dropped an entry to stay within kHistoryMax.
        if (lib.history.size() >= library::kHistoryMax) oldest = lib.history.back();
        library::push_history(lib, i18n::tr("Удалён «{0}»", {mod->name}));
        if (auto moved = library::trash_mod(lib, id); !moved) {
          lib.history.erase(lib.history.begin());
          if (oldest) lib.history.push_back(std::move(*oldest));
          library::save_history(lib);
          // Only the text is kept; the toast is sent once both locks are released.
          failure = moved.error().text;
        }
      }
    }
    // Runs whether the mod was unknown, moved, or left in place.
    after_edit(ctl);
  }
  if (failure) emit_toast(ctl.host(), *failure, "error");
}

void reorder_mods(ControllerState& ctl, const std::vector<std::string>& ids) {
  auto action = ctl.lock_action();
  {
    auto st = ctl.lock_state();
    library::Library& lib = st->library;
    library::State& state = lib.state;

    std::vector<std::string> order;
    order.reserve(state.order.size());
    {
      // Ids the library does not know are skipped, and `placed` lets each id in only once. The
      // second loop then appends the rest of the old order. Example: order [a, b, c] and ids [c,
      // x, c] give [c, a, b].
      const std::unordered_set<std::string_view> known(state.order.begin(), state.order.end());
      std::unordered_set<std::string_view> placed;
      for (const auto& id : ids)
        if (known.contains(id) && placed.insert(id).second) order.push_back(id);
      for (const auto& id : state.order)
        if (placed.insert(id).second) order.push_back(id);
    }
    std::vector<std::vector<std::string>> enabled;
    enabled.reserve(state.profiles.size());
    // `differs` also catches an enabled list that changes only by being re-sorted or by losing ids
    // missing from the order. Such a list is rewritten even when the global order itself is
    // unchanged.
    bool differs = order != state.order;
    for (const auto& p : state.profiles) {
      enabled.push_back(filter_in_order(order, p.enabled));
      differs = differs || enabled.back() != p.enabled;
    }

    if (differs) {
      library::push_history(lib, i18n::tr("Изменён порядок модов"), "reorder");
      for (std::size_t i = 0; i < enabled.size(); ++i) state.profiles[i].enabled = std::move(enabled[i]);
      state.order = std::move(order);
      library::save_state(lib);
    }
  }
  after_edit(ctl);
}

json::Value mod_details(ControllerState& ctl, const std::string& id) {
  // The files are read before the state lock: the mod's own list and the enabled mods' ones.
  (void)mod_path_lists(ctl, {id});
  read_enabled_mod_paths(ctl);
  auto st = ctl.lock_state();
  library::Library& lib = st->library;
  const library::ModRec* mod = library::mod_by_id(lib, id);
  // An unknown id answers JSON null.
  if (!mod) return nullptr;

  const library::PathList paths = library::mod_paths(lib, id);
  json::Value files = json::Value::array();
  // At most kDetailFilesMax paths are sent, while totalFiles keeps the full count. For example,
  // 1000 paths send the first 400 with totalFiles 1000.
  const std::size_t shown = std::min(paths->size(), kDetailFilesMax);
  files.get_ref<json::Array&>().reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) files.push_back((*paths)[i]);

  json::Value conflicts = json::Value::array();
  // Each conflict pair involving this mod becomes one entry from its side. `wins` is true where it
  // is the winner. `other` is null when the other id is no longer a library mod.
  for (const auto& c : *library::cached_file_conflicts(lib)) {
    const bool wins = c.winner == id;
    if (!wins && c.loser != id) continue;
    const library::ModRec* other = library::mod_by_id(lib, wins ? c.loser : c.winner);
    json::Value o = json::Value::object();
    append_member(o, "other", other ? json::Value(other->name) : json::Value(nullptr));
    append_member(o, "wins", wins);
    append_member(o, "count", c.count);
    append_member(o, "samples", json::string_array(c.files));
    conflicts.push_back(std::move(o));
  }

  json::Value answer = json::Value::object();
  append_member(answer, "id", id);
  append_member(answer, "files", std::move(files));
  append_member(answer, "totalFiles", paths->size());
  append_member(answer, "conflicts", std::move(conflicts));
  append_member(answer, "units", mod->units.size());
  // The folder is built from the library directory and the id; this code does not check that it
  // exists.
  append_member(answer, "folder", fsutil::path_string(lib.library_dir / id));
  return answer;
}

void register_mod_action_methods(MethodTable& table) {
  // Arguments are read by position. Methods with nothing to answer return an empty json::Value.
  table.add("toggle", [](const Call& c) { return toggle_mod(c.ctl, arg_string(c.args, 0), arg_bool(c.args, 1)); });
  table.add("setAll", [](const Call& c) {
    set_all_mods(c.ctl, arg_bool(c.args, 0));
    return json::Value();
  });
  table.add("rename", [](const Call& c) {
    rename_mod(c.ctl, arg_string(c.args, 0), arg_string(c.args, 1));
    return json::Value();
  });
  table.add("remove", [](const Call& c) {
    remove_mod(c.ctl, arg_string(c.args, 0));
    return json::Value();
  });
  table.add("reorder", [](const Call& c) {
    reorder_mods(c.ctl, arg_string_list(c.args));
    return json::Value();
  });
  table.add("details", [](const Call& c) { return mod_details(c.ctl, arg_string(c.args, 0)); });
}

}  // namespace zelv::controller

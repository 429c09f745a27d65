/*
 * Serves the page's profile requests. Each handler takes the action lock, then edits the profile
 * list and saves state under the state lock. Create, rename, activate and a successful delete then
 * call after_edit once the state lock is released. Profiles are found by id through find_profile,
 * a linear search that yields null when no profile matches. The registration maps the request
 * names to these handlers and reads their positional arguments with the lenient argument readers.
 */
#include "controller/library/profiles.hpp"

#include <algorithm>

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/library/user_names.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/history.hpp"
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "core/library/profile_record.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace {

library::Profile* find_profile(library::State& state, std::string_view id) {
  auto it = std::find_if(state.profiles.begin(), state.profiles.end(), [&](const auto& p) { return p.id == id; });
  return it == state.profiles.end() ? nullptr : &*it;
}

}  // namespace

json::Value create_profile(ControllerState& ctl, std::string_view name, const std::optional<std::string>& source) {
  auto action = ctl.lock_action();
  library::Profile profile;
  {
    auto st = ctl.lock_state();
    library::Library& lib = st->library;
    if (source)
      if (const library::Profile* from = find_profile(lib.state, *source)) profile.enabled = from->enabled;
    profile.name = trimmed_name(name, kProfileNameMax);
    if (profile.name.empty()) profile.name = i18n::tr("Новый профиль");
    profile.id = fsutil::new_id("p");
    auto& profiles = lib.state.profiles;
    // When no profile has the id "clean", `at` is end() and the new profile is appended last.
    auto at = std::find_if(profiles.begin(), profiles.end(), [](const auto& p) { return p.id == "clean"; });
    profiles.insert(at, profile);
    library::save_state(lib);
  }
  after_edit(ctl);
  // The profile was inserted as a copy, so the local still holds the id, name and enabled list to
  // answer with after both locks are gone.
  return library::profile_to_value(profile);
}

void rename_profile(ControllerState& ctl, const std::string& id, std::string_view name) {
  auto action = ctl.lock_action();
  {
    auto st = ctl.lock_state();
    library::Library& lib = st->library;
    std::string clean = trimmed_name(name, kProfileNameMax);
    library::Profile* p = find_profile(lib.state, id);
    // Nothing is saved when the trimmed name is empty, the id is unknown or built-in, or the name
    // is unchanged; after_edit still runs afterwards.
    if (!clean.empty() && p && !p->builtin && p->name != clean) {
      p->name = std::move(clean);
      library::save_state(lib);
    }
  }
  after_edit(ctl);
}

json::Value delete_profile(ControllerState& ctl, const std::string& id_arg) {
  const std::string id = id_arg;
  auto action = ctl.lock_action();
  std::optional<std::string> refusal;
  {
    auto st = ctl.lock_state();
    library::Library& lib = st->library;
    library::State& state = lib.state;
    const library::Profile* p = find_profile(state, id);
    if (p && !p->builtin) {
      // Counts the profiles that are not built-in, leaving out this one. For example, with user
      // profiles A and B and a built-in one, deleting A counts 1 and goes ahead; deleting B once A
      // is gone counts 0 and is refused.
      const auto others = std::count_if(state.profiles.begin(), state.profiles.end(),
                                        [&](const auto& q) { return !q.builtin && q.id != id; });
      if (others == 0) {
        refusal = i18n::tr("Нельзя удалить последний профиль");
      } else {
        // The history entry is pushed before erase_if, while `p` still points at the profile whose
        // name it reads.
        library::push_history(lib, i18n::tr("Удалён профиль «{0}»", {p->name}));
        std::erase_if(state.profiles, [&](const auto& q) { return q.id == id; });
        // The user's profile that stays takes over, never silently the built-in empty one.
        if (state.activeProfile == id) {
          // `others` was above zero, so a profile that is not built-in remains and `next` is never
          // end().
          auto next =
              std::find_if(state.profiles.begin(), state.profiles.end(), [](const auto& q) { return !q.builtin; });
          state.activeProfile = next->id;
        }
        library::save_state(lib);
      }
    }
  }
  if (refusal) {
    // The action lock is released before the toast is emitted; the refusal changed nothing, so no
    // after_edit follows.
    action.unlock();
    emit_toast(ctl.host(), *refusal, "error");
    return json::Value{{"error", *refusal}};
  }
  after_edit(ctl);
  return nullptr;
}

void activate_profile(ControllerState& ctl, const std::string& id) {
  auto action = ctl.lock_action();
  {
    auto st = ctl.lock_state();
    library::Library& lib = st->library;
    const library::Profile* p = find_profile(lib.state, id);
    if (p && lib.state.activeProfile != id) {
      // A built-in profile's name is passed through translation, while a user's name is shown as
      // typed.
      library::push_history(lib, i18n::tr("Профиль «{0}»", {p->builtin ? i18n::tr(p->name) : p->name}));
      library::activate_profile(lib, id);
    }
  }
  after_edit(ctl);
}

void register_profile_methods(MethodTable& table) {
  // Position 1 is optional: a missing, null, false or empty source means no enabled list is
  // copied.
  table.add("createProfile",
            [](const Call& c) { return create_profile(c.ctl, arg_string(c.args, 0), arg_opt_string(c.args, 1)); });
  table.add("renameProfile", [](const Call& c) {
    rename_profile(c.ctl, arg_string(c.args, 0), arg_string(c.args, 1));
    return json::Value();
  });
  table.add("deleteProfile", [](const Call& c) { return delete_profile(c.ctl, arg_string(c.args, 0)); });
  table.add("activateProfile", [](const Call& c) {
    activate_profile(c.ctl, arg_string(c.args, 0));
    return json::Value();
  });
}

}  // namespace zelv::controller

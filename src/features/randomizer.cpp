/*
 * Randomizes which mod is enabled in each conflict group of the active profile, limited to the
 * sections the user selected. Settings live in the library state's `random` record, with defaults
 * when it is absent. random_info builds the section list from the conflict groups, random_set
 * stores new settings, and random_roll, holding the action and state locks, draws one mod per
 * selected pool, pushes history, rewrites the active profile's enabled list and stores the picks
 * as `last`. roll_after_game_exit runs a quiet roll when the randomizer is enabled and the active
 * profile is not the built-in one.
 */
#include "features/randomizer.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/library/mod_items.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/categories/categories.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/heroes/heroes.hpp"
#include "core/library/history.hpp"
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "core/randomizer/pools.hpp"
#include "core/randomizer/random_source.hpp"
#include "core/util/unicode_case.hpp"
#include "i18n/i18n.hpp"

namespace zelv::features {
namespace {

// Cap on stored group entries; the rest of a longer list is ignored.
constexpr std::size_t kMaxGroups = 60;

bool selected(const library::RandomState& random, std::string_view section) {
  return std::ranges::find(random.groups, section) != random.groups.end();
}

json::Value section_json(std::string_view key, std::size_t mods, std::size_t pools, bool on) {
  json::Value o = json::Value::object();
  json::append_member(o, "key", std::string(key));
  json::append_member(o, "mods", mods);
  json::append_member(o, "pools", pools);
  // The heroes section gets a fixed translated label; any other takes its category's display name.
  json::append_member(o, "label", key == "heroes" ? i18n::tr("Скины героев") : categories::display_name(key));
  json::append_member(o, "on", on);
  return o;
}

json::Value info_locked(const library::Library& lib) {
  const library::RandomState random = random_state(lib.state);
  const auto mods = library::ordered_mods(lib);
  struct Section {
    std::string key;
    std::size_t mods = 0;
    std::size_t pools = 0;
  };
  std::vector<Section> sections;
  // Several pools can map to one section key; sections keep first-appearance order until sorted.
  // Example: three pools of 2, 3 and 2 ids under one key give mods 7, pools 3.
  for (const auto& pool : categories::conflict_groups(mods)) {
    const std::string_view key = randomizer::section_key(pool.key);
    auto it = std::ranges::find(sections, key, &Section::key);
    if (it == sections.end()) it = sections.insert(sections.end(), Section{std::string(key)});
    it->mods += pool.ids.size();
    it->pools += 1;
  }
  std::vector<json::Value> groups;
  for (const auto& s : sections) groups.push_back(section_json(s.key, s.mods, s.pools, selected(random, s.key)));
  std::ranges::stable_sort(groups, random_group_less);

  json::Value o = json::Value::object();
  json::append_member(o, "enabled", random.enabled);
  json::append_member(o, "groups", json::Value(std::move(groups)));
  // `last` is null until a roll succeeds.
  json::append_member(o, "last", random.last ? *random.last : json::Value(nullptr));
  json::append_member(o, "clean", library::active_profile(lib).builtin);
  return o;
}

std::string label_key(const json::Value& section) {
  auto it = section.find("label");
  // The label is lowercased for sorting; a missing label gives "", which sorts first after heroes.
  return it != section.end() && it->is_string() ? util::to_lower(it->get_ref<const std::string&>()) : std::string();
}

std::string pool_label(std::string_view pool_key) {
  // The five characters of "hero:" are stripped before the hero lookup.
  if (pool_key.starts_with("hero:")) return heroes::display_name(pool_key.substr(5));
  return categories::display_name(pool_key);
}

json::Value pick_json(const library::ModRec& mod, std::string_view pool_key) {
  json::Value o = json::Value::object();
  json::append_member(o, "group", pool_label(pool_key));
  json::append_member(o, "name", mod.name);
  json::append_member(o, "id", mod.id);
  std::optional<std::string> image;
  if (mod.preview) image = controller::library_image_url(mod.id, *mod.preview);
  json::append_member(o, "image", image ? json::Value(*image) : json::Value(nullptr));
  return o;
}

// One pool's outcome: the picked id and the ids to disable with it.
struct Choice {
  std::string pool_key;
  std::string pick;
  std::vector<std::string> others;
};

}  // namespace

library::RandomState random_state(const library::State& state) {
  return state.random ? *state.random : library::default_random_groups();
}

bool random_group_less(const json::Value& a, const json::Value& b) {
  auto key = [](const json::Value& v) {
    auto it = v.find("key");
    return it != v.end() && it->is_string() ? it->get_ref<const std::string&>() : std::string();
  };
  // The heroes section is placed before all others.
  if (key(a) == "heroes") return true;
  if (key(b) == "heroes") return false;
  // std::string compares as unsigned bytes: Latin sorts before Cyrillic.
  return label_key(a) < label_key(b);
}

json::Value random_info(controller::ControllerState& ctl) {
  auto st = ctl.lock_state();
  return info_locked(st->library);
}

json::Value random_set(controller::ControllerState& ctl, const json::Value& settings) {
  {
    auto st = ctl.lock_state();
    library::RandomState random = random_state(st->library.state);
    if (settings.is_object()) {
      if (auto it = settings.find("enabled"); it != settings.end())
        random.enabled = controller::arg_bool(json::Value::array({*it}), 0);
      // Groups are replaced only by an array; a non-string entry is stored as its compact JSON
      // text.
      if (auto it = settings.find("groups"); it != settings.end() && it->is_array()) {
        random.groups.clear();
        for (const auto& g : *it) {
          if (random.groups.size() == kMaxGroups) break;
          random.groups.push_back(g.is_string() ? g.get<std::string>() : json::dump_compact(g));
        }
      }
    }
    // Saved even when `settings` is not an object, which then stores the current or default
    // settings.
    st->library.state.random = std::move(random);
    library::save_state(st->library);
  }
  controller::request_view(ctl);
  // random_info takes the state lock again, after it was released above.
  return random_info(ctl);
}

json::Value random_roll(controller::ControllerState& ctl, bool quiet) {
  auto action = ctl.lock_action();
  auto st = ctl.lock_state();
  library::Library& lib = st->library;
  if (library::active_profile(lib).builtin) {
    st.unlock();
    if (!quiet)
      controller::emit_toast(ctl.host(), i18n::tr("Сейчас включён профиль «Чистая Dota» — выбери другой профиль"),
                             "error");
    return json::Value{{"ok", false}};
  }

  library::RandomState random = random_state(lib.state);
  const auto mods = library::ordered_mods(lib);
  const auto& enabled_ids = library::active_profile(lib).enabled;
  const std::unordered_set<std::string_view> enabled(enabled_ids.begin(), enabled_ids.end());
  auto& gen = randomizer::thread_generator();

  std::vector<Choice> choices;
  for (const auto& pool : categories::conflict_groups(mods)) {
    if (!selected(random, randomizer::section_key(pool.key))) continue;
    std::vector<std::string> current;
    for (const auto& id : pool.ids)
      if (enabled.contains(id)) current.push_back(id);
    std::vector<std::string> candidates;
    // With exactly one enabled mod in the pool the draw is taken from `next_other` of it; with
    // none, several, or an empty result, from the whole pool.
    if (current.size() == 1) candidates = randomizer::next_other(pool, current.front());
    if (candidates.empty()) candidates = pool.ids;
    std::string pick = candidates[randomizer::pick_index(gen, candidates.size())];
    choices.push_back(Choice{pool.key, pick, randomizer::next_other(pool, pick)});
  }

  if (choices.empty()) {
    st.unlock();
    if (!quiet)
      controller::emit_toast(ctl.host(), i18n::tr("Нечего перемешивать: нужно хотя бы два мода в выбранных разделах"),
                             "info");
    return json::Value{{"ok", false}, {"picks", json::Value::array()}};
  }

  // History is pushed before the profile is rewritten.
  library::push_history(lib, i18n::tr("Случайный образ"));

  std::unordered_set<std::string> next(enabled_ids.begin(), enabled_ids.end());
  for (const auto& c : choices) {
    // Applied per choice in order, so a later pool's removals can drop an id picked for an earlier
    // pool.
    for (const auto& id : c.others) next.erase(id);
    next.insert(c.pick);
  }
  for (auto& profile : lib.state.profiles) {
    if (profile.id != lib.state.activeProfile) continue;
    profile.enabled.clear();
    // The enabled list is rebuilt in library order; ids absent from `order` are dropped.
    for (const auto& id : lib.state.order)
      if (next.contains(id)) profile.enabled.push_back(id);
    break;
  }

  json::Value picks = json::Value::array();
  for (const auto& c : choices)
    if (const library::ModRec* mod = library::mod_by_id(lib, c.pick)) picks.push_back(pick_json(*mod, c.pool_key));

  json::Value last = json::Value::object();
  json::append_member(last, "at", fsutil::now_ms());
  json::append_member(last, "picks", picks);
  random.last = std::move(last);
  lib.state.random = std::move(random);
  library::save_state(lib);
  // The state lock is released before after_edit; the action lock is held until return.
  st.unlock();

  controller::after_edit(ctl);
  return json::Value{{"ok", true}, {"picks", std::move(picks)}};
}

bool roll_after_game_exit(controller::ControllerState& ctl) {
  bool roll = false;
  {
    auto st = ctl.lock_state();
    roll = random_state(st->library.state).enabled && !library::active_profile(st->library).builtin;
  }
  if (!roll) return false;
  // The roll's answer is ignored; the rolled flag is set even when it returned ok false.
  random_roll(ctl, /*quiet=*/true);
  ctl.lock_state()->upkeep.randomizer_rolled = true;
  return true;
}

void register_randomizer_methods(controller::MethodTable& table) {
  table.add("randomInfo", [](const controller::Call& c) { return random_info(c.ctl); });
  table.add("randomSet", [](const controller::Call& c) { return random_set(c.ctl, controller::arg_value(c.args, 0)); });
  table.add("randomRoll", [](const controller::Call& c) { return random_roll(c.ctl, /*quiet=*/false); });
}

}  // namespace zelv::features

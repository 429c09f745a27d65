/*
 * Runs the operations on a loaded library's state: the profiles' enabled lists, the global order,
 * the mods map, a per-id cache of paths.json lists, and a memo of the last conflict result.
 * set_enabled, add_mods, set_deployed and a successful activate_profile end with save_state.
 * add_mods calls set_enabled for each new mod, so it saves once per enabled mod and once at the
 * end. The conflict functions get each enabled mod's list through mod_paths, which fills the
 * cache, and hand the lists to ConflictIndex; cached_file_conflicts reuses the previous memo or
 * updates its index.
 */
#include "core/library/operations.hpp"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "core/categories/categories.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/json/tape.hpp"
#include "core/library/conflict_index.hpp"
#include "core/library/load.hpp"
#include "core/library/names.hpp"
#include "i18n/i18n.hpp"

namespace zelv::library {
namespace {

// A paths.json: one array of strings and nothing else; anything other counts as no paths.
std::vector<std::string> read_paths_file(const std::filesystem::path& file) {
  // Every failure (an unreadable file, bad JSON, a root that is not an array, or any non-string
  // element) gives an empty list rather than an error.
  auto text = fsutil::read_file(file);
  if (!text) return {};
  auto tape = json::parse_tape(*text);
  if (!tape) return {};
  json::Node root = tape->root();
  if (!root.is_array()) return {};
  std::vector<std::string> paths;
  paths.reserve(root.size());
  auto r = root.each_element([&](std::size_t, json::Node e) -> json::Result<void> {
    if (e.kind() != json::Kind::String) return std::unexpected(std::string("not a string"));
    paths.emplace_back(e.as_string());
    return {};
  });
  if (!r) return {};
  return paths;
}

}  // namespace

bool is_enabled(const Library& library, std::string_view id) {
  const auto& enabled = active_profile(library).enabled;
  return std::find(enabled.begin(), enabled.end(), id) != enabled.end();
}

// Nothing is changed or saved until both refusals have been checked.
std::expected<EnableChange, std::string> set_enabled(Library& library, const std::string& id, bool on) {
  State& s = library.state;
  const ModRec* mod = s.mods.find(id);
  if (!mod) return std::unexpected(i18n::tr("Мод не найден"));
  Profile& profile = active_profile_mut(library);
  // A built-in profile refuses only switching on; switching off still goes through.
  if (on && profile.builtin)
    return std::unexpected(i18n::tr("В профиле «Чистая Dota» все моды выключены. Выбери другой профиль."));

  EnableChange change;
  std::unordered_set<std::string_view> set(profile.enabled.begin(), profile.enabled.end());
  if (on) {
    // Only the other mod's `categorySource` is tested for "guess"; the mod being switched on
    // triggers the rule even when its own category was guessed. Ids with no record are skipped.
    if (categories::is_exclusive(*mod)) {
      for (const auto& other : profile.enabled) {
        if (other == id) continue;
        const ModRec* m = s.mods.find(other);
        if (!m || m->category != mod->category || m->categorySource == "guess") continue;
        // An id listed twice is switched off (and named) once.
        if (set.erase(other)) change.auto_disabled.push_back(m->name);
      }
    }
    set.insert(id);
  } else {
    set.erase(id);
  }

  // The list is rebuilt by walking the global order and erasing as it goes. For order [a,b,c] and
  // enabled [c,a], switching b on gives [a,b,c]. An id listed twice comes out once, and an enabled
  // id missing from the order is dropped.
  std::vector<std::string> enabled;
  enabled.reserve(set.size());
  for (const auto& o : s.order)
    if (set.erase(o)) enabled.push_back(o);
  profile.enabled = std::move(enabled);
  save_state(library);

  // `mod` is still valid because the mods map was not touched after the lookup.
  change.category = categories::display_name(mod->category);
  return change;
}

std::vector<std::string> add_mods(Library& library, std::vector<ModRec> records) {
  State& s = library.state;
  std::vector<std::string> switched_off;
  for (auto& rec : records) {
    // The id and the priority flag are read before `rec` is moved into the map.
    std::string id = rec.id;
    if (s.mods.contains(id)) continue;  // no caller re-adds a held id; the stored mod stays
    const bool priority = rec.priority;
    s.mods.insert_or_assign(id, std::move(rec));

    auto pos = s.order.end();
    // The search stops at the first id whose mod is missing or not priority. For order [p1,p2,x]
    // with p1 and p2 priority, a new priority mod lands between p2 and x.
    if (priority)
      pos = std::find_if(s.order.begin(), s.order.end(), [&](const std::string& o) {
        const ModRec* m = s.mods.find(o);
        return !m || !m->priority;
      });
    s.order.insert(pos, id);

    // A failure of set_enabled (another built-in profile) is ignored, leaving the mod added but
    // off.
    if (s.activeProfile != "clean") {
      // Another built-in profile refuses: the mod is added but stays off.
      if (auto change = set_enabled(library, id, true))
        for (auto& name : change->auto_disabled) switched_off.push_back(std::move(name));
    }
  }
  // This save also covers a batch where no set_enabled ran, including an empty one.
  save_state(library);
  return switched_off;
}

std::vector<const ModRec*> ordered_mods(const Library& library) {
  std::vector<const ModRec*> out;
  out.reserve(library.state.order.size());
  // Ids in the order that have no record are skipped.
  for (const auto& id : library.state.order)
    if (const ModRec* m = library.state.mods.find(id)) out.push_back(m);
  return out;
}

std::vector<const ModRec*> enabled_mods(const Library& library) {
  const auto& enabled = active_profile(library).enabled;
  std::unordered_set<std::string_view> set(enabled.begin(), enabled.end());
  std::vector<const ModRec*> out;
  // The enabled list's own order is ignored; the output follows the global order.
  for (const ModRec* m : ordered_mods(library))
    if (set.contains(m->id)) out.push_back(m);
  return out;
}

const Profile& active_profile(const Library& library) {
  const auto& profiles = library.state.profiles;
  // An empty profile list is a logic error. An unknown activeProfile falls back to the first
  // profile.
  if (profiles.empty()) throw std::logic_error("the library has no profile");
  for (const auto& p : profiles)
    if (p.id == library.state.activeProfile) return p;
  return profiles.front();
}

Profile& active_profile_mut(Library& library) { return const_cast<Profile&>(active_profile(std::as_const(library))); }

void activate_profile(Library& library, std::string_view id) {
  for (const auto& p : library.state.profiles) {
    if (p.id == id) {
      library.state.activeProfile = p.id;
      save_state(library);
      return;
    }
  }
}

const ModRec* mod_by_id(const Library& library, std::string_view id) { return library.state.mods.find(id); }
ModRec* mod_by_id_mut(Library& library, std::string_view id) { return library.state.mods.find(id); }

// A linear scan in map order, where the first match wins.
const ModRec* find_mod_by_fingerprint(const OrderedMap<ModRec>& mods, std::string_view fingerprint) {
  for (const auto& [id, m] : mods)
    if (m.fingerprint == fingerprint) return &m;
  return nullptr;
}

PathList mod_paths(Library& library, const std::string& id) {
  // A hit is returned as is. A miss reads the file and caches it even for an id the mods map does
  // not hold, unlike remember_mod_paths.
  if (PathList cached = cached_mod_paths(library, id)) return cached;
  auto list = read_mod_paths(library.library_dir, id);
  library.paths_cache.emplace(id, list);
  return list;
}

PathList cached_mod_paths(const Library& library, const std::string& id) {
  auto it = library.paths_cache.find(id);
  return it == library.paths_cache.end() ? nullptr : it->second;
}

PathList read_mod_paths(const std::filesystem::path& library_dir, const std::string& id) {
  // The id becomes a folder name: only the program's own form is read.
  if (!is_valid_mod_id(id)) return std::make_shared<const std::vector<std::string>>();
  return std::make_shared<const std::vector<std::string>>(read_paths_file(library_dir / id / "paths.json"));
}

PathList remember_mod_paths(Library& library, const std::string& id, PathList list) {
  if (!library.state.mods.contains(id)) return list;
  // try_emplace keeps a list cached meanwhile, and the returned list is whichever one the cache
  // holds.
  return library.paths_cache.try_emplace(id, std::move(list)).first->second;
}

namespace {

std::vector<ConflictIndex::Mod> indexed_mods(const std::vector<const ModRec*>& mods,
                                             const std::vector<PathList>& lists) {
  std::vector<ConflictIndex::Mod> out;
  out.reserve(mods.size());
  // `lists[i]` must belong to `mods[i]`, and `lists` must be at least as long as `mods`.
  for (std::size_t i = 0; i < mods.size(); ++i) out.push_back({mods[i]->id, lists[i]});
  return out;
}

std::vector<PathList> path_lists(Library& library, const std::vector<const ModRec*>& mods) {
  std::vector<PathList> lists;
  lists.reserve(mods.size());
  for (const ModRec* m : mods) lists.push_back(mod_paths(library, m->id));
  return lists;
}

}  // namespace

std::vector<FileConflict> file_conflicts(Library& library) {
  std::vector<const ModRec*> mods = enabled_mods(library);
  // A new index is built on every call, with no memo used or stored.
  return ConflictIndex(indexed_mods(mods, path_lists(library, mods))).conflicts();
}

std::shared_ptr<const std::vector<FileConflict>> cached_file_conflicts(Library& library) {
  return cached_file_conflicts(library, enabled_mods(library));
}

std::shared_ptr<const std::vector<FileConflict>> cached_file_conflicts(Library& library,
                                                                       const std::vector<const ModRec*>& mods) {
  std::vector<PathList> lists = path_lists(library, mods);
  const auto& old = library.conflicts_memo;
  // `lists` are compared as shared pointers, so the memo is reused only when each mod still has
  // the very same cached list object; a re-read list with equal content counts as a change.
  if (old && old->lists == lists &&
      std::equal(old->ids.begin(), old->ids.end(), mods.begin(), mods.end(),
                 [](const std::string& id, const ModRec* m) { return id == m->id; }))
    return old->conflicts;
  auto memo = std::make_shared<ConflictMemo>();
  memo->ids.reserve(mods.size());
  for (const ModRec* m : mods) memo->ids.push_back(m->id);
  std::vector<ConflictIndex::Mod> indexed = indexed_mods(mods, lists);
  // After a switch of a few mods only the mods sharing their paths are looked at again. The index
  // moves on to the new memo; an older memo (a copy of the library) no longer owns it.
  if (old && old->index && old->index->owner == old.get() && old->index->index.update(indexed)) {
    memo->index = old->index;
  } else {
    memo->index =
        std::make_shared<ConflictMemo::Index>(ConflictMemo::Index{ConflictIndex(std::move(indexed)), nullptr});
  }
  // Owner is set in both paths, so the memo just replaced no longer passes the ownership test if
  // it comes back.
  memo->index->owner = memo.get();
  memo->conflicts = std::make_shared<const std::vector<FileConflict>>(memo->index->index.conflicts());
  memo->lists = std::move(lists);
  library.conflicts_memo = memo;
  return memo->conflicts;
}

// The cursor advances even over skipped ids, so each call resumes after the last id looked at.
std::optional<std::string> next_one_per_exclusive_category(const Library& library, OnePerCategoryWalk& walk) {
  while (walk.next < walk.remaining.size()) {
    const std::string& id = walk.remaining[walk.next++];
    const ModRec* m = library.state.mods.find(id);
    if (!m) continue;
    // A non-exclusive mod is always yielded; an exclusive one is yielded only when its category is
    // new to `taken`. For [a, b, c] with a and b in one exclusive category, the walk yields a,
    // then c. Ids with no record are skipped.
    if (!categories::is_exclusive(*m) || walk.taken.insert(m->category).second) return id;
  }
  return std::nullopt;
}

void set_deployed(Library& library, std::optional<Deployed> deployed) {
  // The record is replaced as a whole, and the state is saved even when the new value is none.
  library.state.deployed = std::move(deployed);
  save_state(library);
}

}  // namespace zelv::library

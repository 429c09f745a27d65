#pragma once
// Operations on a loaded library: switching mods on and off in the active profile, adding mods,
// the mod lists in global order, profiles, lookups, each mod's game paths and the conflicts between
// enabled mods. All run under the controller's state lock; the ones that change the state save it.
// None records an undo step: the callers push one before they call.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/library/conflict_index.hpp"
#include "core/library/library.hpp"

namespace zelv::library {

// What switching a mod on did besides.
struct EnableChange {
  std::vector<std::string> auto_disabled;  // names of the mods the single-slot rule switched off
  std::string category;                    // the switched mod's category label, translated
};

// Two enabled mods that provide the same game files: the stronger one (earlier in the order) wins.
struct FileConflict {
  std::string winner;
  std::string loser;
  std::vector<std::string> files;  // the first shared paths met, at most 6
  std::size_t count = 0;           // all shared paths

  bool operator==(const FileConflict&) const = default;
};

// Whether the id stands in the active profile's enabled list.
bool is_enabled(const Library& library, std::string_view id);

// Switches a mod on or off in the active profile, which is then rewritten in global order. Switching
// on also switches off the other enabled mods of the mod's single-slot category (guessed categories
// take no part). Fails with a translated text for an unknown id, or when switching on in a built-in
// profile; nothing changes then.
[[nodiscard]] std::expected<EnableChange, std::string> set_enabled(Library& library, const std::string& id, bool on);

// Adds new mods: each goes to the end of the order, a priority mod after the leading run of priority
// mods; each is switched on unless the "clean" profile is active. A record whose id the library
// already holds is left out. Returns the names switched off along the way.
std::vector<std::string> add_mods(Library& library, std::vector<ModRec> records);

// Every mod named by the order, in that order. Pointers into the library: valid while it is unchanged.
std::vector<const ModRec*> ordered_mods(const Library& library);
// The active profile's enabled mods, in global order.
std::vector<const ModRec*> enabled_mods(const Library& library);

// The profile named by activeProfile, else the first profile.
const Profile& active_profile(const Library& library);
Profile& active_profile_mut(Library& library);
// Makes an existing profile the active one and saves; an unknown id changes nothing.
void activate_profile(Library& library, std::string_view id);

const ModRec* mod_by_id(const Library& library, std::string_view id);
ModRec* mod_by_id_mut(Library& library, std::string_view id);
// The first mod, in map order, whose fingerprint equals the given one.
const ModRec* find_mod_by_fingerprint(const OrderedMap<ModRec>& mods, std::string_view fingerprint);

// The mod's game paths from its paths.json, read once per process and cached (a missing or broken
// file is an empty list). The list is shared and stays usable after the cache entry is dropped.
PathList mod_paths(Library& library, const std::string& id);
// The same in three steps, for a caller that reads the file without the state lock: the cached
// list (null when not read yet); the file read, touching no library; the list read kept in the
// cache and the list to use returned (one cached meanwhile wins). A list read for a mod that has
// left the library is not kept: its folder may be gone, and an undo brings the mod back under the
// same id.
PathList cached_mod_paths(const Library& library, const std::string& id);
PathList read_mod_paths(const std::filesystem::path& library_dir, const std::string& id);
PathList remember_mod_paths(Library& library, const std::string& id, PathList list);

// The conflicts between the enabled mods, one record per (winner, loser) pair in the order met.
std::vector<FileConflict> file_conflicts(Library& library);

struct ConflictMemo {
  std::vector<std::string> ids;  // the enabled mods in order
  std::vector<PathList> lists;   // their path lists; held, so no other list can take their place
  std::shared_ptr<const std::vector<FileConflict>> conflicts;
  // Who holds each path, brought up to date by the next memo made from this one.
  struct Index {
    ConflictIndex index;
    const ConflictMemo* owner = nullptr;  // the memo the index describes
  };
  std::shared_ptr<Index> index;
};
// The same list, computed again only when the enabled mods, their order or a path list changed
// since the last call (the view asks after every change, and most changes leave them alone).
std::shared_ptr<const std::vector<FileConflict>> cached_file_conflicts(Library& library);
// The same for a caller that holds the enabled mods (enabled_mods) already.
std::shared_ptr<const std::vector<FileConflict>> cached_file_conflicts(Library& library,
                                                                       const std::vector<const ModRec*>& enabled);

// Walks ids (the order, for "switch all on") yielding every mod that is not single-slot and, of each
// single-slot category, only the first mod.
struct OnePerCategoryWalk {
  std::vector<std::string> remaining;
  std::size_t next = 0;                   // index into `remaining`
  std::unordered_set<std::string> taken;  // single-slot categories already yielded
};
// The next id to switch on, or none at the end.
std::optional<std::string> next_one_per_exclusive_category(const Library& library, OnePerCategoryWalk& walk);

// Records what the apply step placed in the game (none: nothing) and saves.
void set_deployed(Library& library, std::optional<Deployed> deployed);

}  // namespace zelv::library

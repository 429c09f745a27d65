/*
 * Fills the path lists in three phases: the cached lists are copied under the state lock, the rest
 * are read from the library folder with no lock held, and those are then stored under the lock
 * again. The enabled-mods variant collects the uncached ids first and then reuses the same three
 * phases.
 */
#include "controller/library/mod_paths.hpp"

#include "controller/runtime/controller_state.hpp"

namespace zelv::controller {

std::vector<library::PathList> mod_path_lists(ControllerState& ctl, const std::vector<std::string>& ids) {
  std::vector<library::PathList> lists(ids.size());
  {
    auto st = ctl.lock_state();
    for (std::size_t i = 0; i < ids.size(); ++i) lists[i] = library::cached_mod_paths(st->library, ids[i]);
  }
  std::vector<std::size_t> read;  // indexes of the lists read now
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (lists[i]) continue;
    lists[i] = library::read_mod_paths(ctl.library_dir, ids[i]);
    read.push_back(i);
  }
  if (!read.empty()) {
    auto st = ctl.lock_state();
    // What remember_mod_paths returns replaces the list just read, so the answer carries the list
    // the library now stores.
    for (std::size_t i : read) lists[i] = library::remember_mod_paths(st->library, ids[i], lists[i]);
  }
  return lists;
}

void read_enabled_mod_paths(ControllerState& ctl) {
  std::vector<std::string> missing;
  {
    auto st = ctl.lock_state();
    for (const library::ModRec* m : library::enabled_mods(st->library))
      if (!library::cached_mod_paths(st->library, m->id)) missing.push_back(m->id);
  }
  if (!missing.empty()) (void)mod_path_lists(ctl, missing);
}

}  // namespace zelv::controller

#pragma once
// Groups of interchangeable library mods: the skins of one hero, or the mods of one single-slot
// category. The randomizer switches one mod of each chosen group on, and the disk tool counts the
// groups the randomizer draws from as in use.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/library/records.hpp"

namespace zelv::categories {

// One group of mutually exclusive mods: at least two ids, in the global order.
struct RandomPool {
  std::string key;  // "hero:<hero key>" or the category key
  std::vector<std::string> ids;

  bool operator==(const RandomPool&) const = default;
};

// The groups of `mods` (given in the global order), in the order of each group's first mod. A
// heroes mod for exactly one hero joins that hero's group; a mod of a single-slot category that was
// not guessed joins its category's group; every other mod joins none. Groups of one are dropped.
std::vector<RandomPool> conflict_groups(std::span<const library::ModRec* const> mods);

}  // namespace zelv::categories

namespace zelv::randomizer {

// The section a group is chosen by: "heroes" for every hero group, else the group's own key.
std::string_view section_key(std::string_view pool_key);

// The ids of the pool other than `pick`, in pool order.
std::vector<std::string> next_other(const categories::RandomPool& pool, std::string_view pick);

}  // namespace zelv::randomizer

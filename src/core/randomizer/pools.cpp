/*
 * Groups library mods for the randomizer in one pass. A single-hero heroes mod is keyed "hero:"
 * plus the hero, and an is_exclusive mod is keyed by its category. The index map places each mod
 * in its key's group in order of the group's first mod. Groups with fewer than two ids are dropped
 * at the end.
 */
#include "core/randomizer/pools.hpp"

#include <unordered_map>

#include "core/categories/categories.hpp"

namespace zelv::categories {

std::vector<RandomPool> conflict_groups(std::span<const library::ModRec* const> mods) {
  std::vector<RandomPool> pools;
  std::unordered_map<std::string, std::size_t> index;
  for (const library::ModRec* mod : mods) {
    std::string key;
    if (mod->category == "heroes" && mod->heroes.size() == 1)
      key = "hero:" + mod->heroes.front();
    else if (is_exclusive(*mod))
      key = mod->category;
    else
      continue;
    auto [it, added] = index.try_emplace(key, pools.size());
    if (added) pools.push_back(RandomPool{std::move(key), {}});
    pools[it->second].ids.push_back(mod->id);
  }
  std::erase_if(pools, [](const RandomPool& p) { return p.ids.size() < 2; });
  return pools;
}

}  // namespace zelv::categories

namespace zelv::randomizer {

std::string_view section_key(std::string_view pool_key) {
  return pool_key.starts_with("hero:") ? std::string_view("heroes") : pool_key;
}

std::vector<std::string> next_other(const categories::RandomPool& pool, std::string_view pick) {
  std::vector<std::string> others;
  for (const auto& id : pool.ids)
    if (id != pick) others.push_back(id);
  return others;
}

}  // namespace zelv::randomizer

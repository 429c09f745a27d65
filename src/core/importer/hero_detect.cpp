/*
 * Counts which heroes a list of asset paths refers to and keeps the ones that appear often enough.
 * Each path is tried against three patterns in a fixed order and yields at most one hero key taken
 * from the heroes table. heroes_from_paths tallies the keys in first-seen order, sorts them by
 * count and filters them by a threshold that grows with the number of paths.
 */
#include "core/importer/hero_detect.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/heroes/heroes.hpp"

namespace zelv::importer {
namespace {

struct HeroPatterns {
  RE2 particles{"particles/units/heroes/hero_([a-z0-9_]+?)/"};
  RE2 npc{"npc_dota_hero_([a-z0-9_]+)"};
  RE2 models{"models/heroes/([a-z0-9_]+)/"};
};

const HeroPatterns& hero_patterns() {
  static const HeroPatterns p;
  return p;
}

// The table's own key for a group that names a hero.
std::optional<std::string_view> table_key(re2::StringPiece group) {
  const auto& map = heroes::display_map();
  if (auto it = map.find(std::string_view(group.data(), group.size())); it != map.end()) return it->first;
  return std::nullopt;
}

std::optional<std::string_view> hero_of(const std::string& path) {
  const HeroPatterns& p = hero_patterns();
  re2::StringPiece group;
  // The plain substring search runs before the regex, so most paths skip regex matching. A folder
  // name that is not in the table falls through to the next pattern.
  if (path.find("particles/units/heroes/hero_") != std::string::npos && RE2::PartialMatch(path, p.particles, &group))
    if (auto key = table_key(group)) return key;
  if (path.find("npc_dota_hero_") != std::string::npos && RE2::PartialMatch(path, p.npc, &group)) {
    std::string_view g(group.data(), group.size());
    // Keys are tried in keys_by_length order. The first key that equals the captured name, or is a
    // prefix of it followed by '_', is taken, so a name like "x_y" can resolve to the key "x".
    for (std::string_view key : heroes::keys_by_length())
      if (g == key || (g.size() > key.size() && g.starts_with(key) && g[key.size()] == '_')) return key;
  }
  if (path.find("models/heroes/") != std::string::npos && RE2::PartialMatch(path, p.models, &group))
    if (auto key = table_key(group)) return key;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> heroes_from_paths(std::span<const std::string> paths) {
  struct Count {
    std::string_view key;
    std::size_t n;
  };
  std::vector<Count> counts;
  for (const auto& path : paths) {
    auto hero = hero_of(path);
    if (!hero) continue;
    auto it = std::find_if(counts.begin(), counts.end(), [&](const Count& c) { return c.key == *hero; });
    if (it == counts.end())
      counts.push_back({*hero, 1});
    else
      ++it->n;
  }
  std::stable_sort(counts.begin(), counts.end(), [](const Count& a, const Count& b) { return a.n > b.n; });
  // With 100 paths the bar is max(2, 4) = 4. With 20 paths 0.04 × 20 is only 0.8, so the floor of
  // 2 applies and a single stray path never qualifies.
  const double bar = std::max(2.0, 0.04 * static_cast<double>(paths.size()));
  std::vector<std::string> out;
  for (const auto& c : counts)
    if (static_cast<double>(c.n) >= bar) out.emplace_back(c.key);
  return out;
}

}  // namespace zelv::importer

/*
 * Checks the hero table and the path-based hero detector with table-driven cases: key count and
 * uniqueness, keys ordered by length, display names, text normalization, the alias table, single
 * construction of shared tables under concurrent use, and which heroes heroes_from_paths reports
 * for lists of asset paths. The repeat and join helpers build those path lists so each case shows
 * its counts directly.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/heroes/heroes.hpp"
#include "core/importer/hero_detect.hpp"

namespace {

namespace heroes = zelv::heroes;
using Keys = std::vector<std::string>;
using Paths = std::vector<std::string>;

// Makes n strings of prefix, index and suffix, e.g. repeat("x/", 3) gives x/0, x/1, x/2; n of zero
// or less gives an empty list.
Paths repeat(const std::string& prefix, int n, const std::string& suffix = "") {
  Paths out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i) + suffix);
  return out;
}

// Concatenates the lists in argument order and keeps duplicates, so per-hero counts and
// first-appearance order in detection cases are exactly as written.
Paths join(std::initializer_list<Paths> parts) {
  Paths out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Heroes, Table) {
  EXPECT_EQ(heroes::keys().size(), 127u);
  EXPECT_EQ(std::set<std::string_view>(heroes::keys().begin(), heroes::keys().end()).size(), 127u);
  EXPECT_EQ(heroes::display_map().size(), 127u);
  auto by_length = heroes::keys_by_length();
  EXPECT_EQ(by_length.front(), "keeper_of_the_light");
  for (std::size_t i = 1; i < by_length.size(); ++i) EXPECT_GE(by_length[i - 1].size(), by_length[i].size());
  // Equal lengths keep table order: "axe" comes before "kez".
  auto pos = [&](std::string_view k) { return std::find(by_length.begin(), by_length.end(), k) - by_length.begin(); };
  EXPECT_LT(pos("axe"), pos("kez"));
}

TEST(Heroes, DisplayName) {
  struct Case {
    const char* key;
    const char* name;
  };
  // abyssal_underlord giving Underlord shows a name can differ from its key; the other expected
  // names follow underscores becoming spaces and the letter after each capitalized, with doubled
  // or leading underscores kept as spaces and Cyrillic letters capitalized too.
  const Case cases[] = {
      {"nevermore", "Shadow Fiend"},
      {"crystal_maiden", "Crystal Maiden"},
      {"axe", "Axe"},
      {"keeper_of_the_light", "Keeper of the Light"},
      {"abyssal_underlord", "Underlord"},
      {"new_hero", "New Hero"},
      {"x__y", "X  Y"},
      {"_a", " A"},
      {"", ""},
      {"ёж_b", "Ёж B"},
  };
  for (const auto& c : cases) EXPECT_EQ(heroes::display_name(c.key), c.name) << c.key;
}

TEST(Heroes, Normalize) {
  struct Case {
    const char* text;
    const char* normalized;
  };
  const Case cases[] = {
      {"Nature's Prophet", " natures prophet "},
      {"Anti-Mage", " anti mage "},
      {"", "  "},
      {"  --SF!! vs   Pudge`s ", " sf vs pudges "},
      {"Queen’s Сет 2", " queens 2 "},
      {"KELVIN\u212A", " kelvink "},
      {"\u0130stanbul", " i stanbul "},
  };
  for (const auto& c : cases) EXPECT_EQ(heroes::normalize(c.text), c.normalized) << c.text;
}

TEST(Heroes, AliasTable) {
  const auto& table = heroes::alias_table();
  ASSERT_EQ(table.size(), 127u);
  auto aliases = [&](std::string_view key) {
    for (const auto& e : table)
      if (e.key == key) return e.aliases;
    return std::vector<std::string>{};
  };
  // Aliases are stored in normalize's padded form and in listed order, so they compare directly
  // with normalized text.
  EXPECT_EQ(aliases("antimage"), (Keys{" anti mage ", " antimage ", " am "}));
  EXPECT_EQ(aliases("nevermore"), (Keys{" shadow fiend ", " nevermore ", " sf "}));
  EXPECT_EQ(aliases("furion"), (Keys{" natures prophet ", " nature prophet ", " furion "}));
  EXPECT_EQ(aliases("axe"), (Keys{" axe "}));
  EXPECT_EQ(aliases("skeleton_king"), (Keys{" skeleton king ", " wraith king ", " wk "}));
  EXPECT_EQ(table.front().key, "antimage");
  EXPECT_EQ(table.back().key, "largo");
}

// Eight threads reach the shared tables at once and must all get one alias table address; if
// earlier tests already built it, this checks only that the address stays fixed.
TEST(Heroes, SharedTablesBuildOnceAcrossThreads) {
  std::vector<std::thread> threads;
  std::vector<const void*> seen(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      seen[i] = &heroes::alias_table();
      heroes::display_name("pudge");
    });
  for (auto& t : threads) t.join();
  for (auto p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(HeroDetection, FromPaths) {
  struct Case {
    const char* what;
    Paths paths;
    Keys heroes;
  };
  // The cases trace these rules: a hero needs at least 2 paths and at least 4 % of all paths, so 4
  // of 100 passes while 3 of 100 and 39 of 1000 (bar 40) fail; model folders and hero_ particle
  // folders count only when they equal a key exactly and case-sensitively, while an npc_dota_hero_
  // name matches its longest key prefix; results go most paths first, ties by first appearance.
  const std::vector<Case> cases = {
      {"all paths under one hero", repeat("particles/units/heroes/hero_pudge/p", 10, ".vpcf_c"), {"pudge"}},
      {"one path is below the minimum of 2",
       join({{"particles/units/heroes/hero_pudge/a.vpcf_c"}, repeat("x/", 9)}),
       {}},
      {"the bar is 4 % of 100",
       join({repeat("models/heroes/pudge/", 4, ".vmdl_c"), repeat("models/heroes/axe/", 3, ".vmdl_c"),
             repeat("x/", 93)}),
       {"pudge"}},
      {"the bar is 40 for 1000 paths", join({repeat("models/heroes/pudge/", 39, ".vmdl_c"), repeat("x/", 961)}), {}},
      {"an unknown particle folder passes to the npc name",
       {"particles/units/heroes/hero_npc_x/npc_dota_hero_axe.vpcf_c", "scripts/npc_dota_hero_axe_alt.txt"},
       {"axe"}},
      {"model folders use the key",
       join({repeat("models/heroes/shadow_fiend/", 3), repeat("models/heroes/nevermore/", 2)}),
       {"nevermore"}},
      {"particle group must be a key, npc prefix may be longer",
       join({repeat("particles/units/heroes/hero_pudge_arcana/", 3), repeat("npc_dota_hero_pudge_arcana", 2)}),
       {"pudge"}},
      {"longest key first", repeat("npc_dota_hero_lone_druid_bear", 2), {"lone_druid"}},
      {"equal counts keep first-path order",
       join({repeat("models/heroes/zuus/", 2), repeat("models/heroes/axe/", 2), repeat("models/heroes/zuus/b", 1)}),
       {"zuus", "axe"}},
      {"most frequent first",
       join({repeat("models/heroes/axe/", 2), repeat("models/heroes/lina/", 3)}),
       {"lina", "axe"}},
      {"case-sensitive", repeat("models/heroes/Pudge/", 3), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(zelv::importer::heroes_from_paths(c.paths), c.heroes) << c.what;
}

}  // namespace

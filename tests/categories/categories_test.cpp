/*
 * Checks the category table and the rules built on it. These cover display names in the Russian
 * locale, which mods hold a single-slot category exclusively, the guess of a category from a
 * package's paths and hero count, and the share of paths matching a pattern. Each test is driven
 * by a table and names its case in the failure message.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/categories/categories.hpp"
#include "i18n/i18n.hpp"

namespace {

namespace categories = zelv::categories;
using Paths = std::vector<std::string>;

// Builds n paths, prefix0 to prefix(n-1), so a share can be set by count.
Paths repeat(const std::string& prefix, int n) {
  Paths out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// Concatenates path lists in order, to mix matching and non-matching paths.
Paths join(std::initializer_list<Paths> parts) {
  Paths out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Categories, Table) {
  // There are 36 categories, 22 of them single-slot, and every single-slot key must also be a
  // known key.
  ASSERT_EQ(categories::table().size(), 36u);
  EXPECT_EQ(categories::table().front().key, "heroes");
  EXPECT_EQ(categories::table().back().key, "pack");
  EXPECT_EQ(categories::single_slot_keys().size(), 22u);
  for (auto key : categories::single_slot_keys()) EXPECT_TRUE(categories::is_known(key)) << key;
}

TEST(Categories, DisplayName) {
  // display_name reads the language set here. Unknown keys, a key that differs only in case, and
  // the empty key all fall back to the catch-all name.
  zelv::i18n::set_lang("ru");
  EXPECT_EQ(categories::display_name("heroes"), "Герои");
  EXPECT_EQ(categories::display_name("ti-bp-effects"), "Пакеты эффектов");
  EXPECT_EQ(categories::display_name("Heroes"), "Разное");
  EXPECT_EQ(categories::display_name("made-up"), "Разное");
  EXPECT_EQ(categories::display_name(""), "Разное");
}

TEST(Categories, SingleSlotRule) {
  struct Mod {
    std::string category, categorySource;
  };
  struct Case {
    Mod mod;
    bool exclusive;
  };
  // A mod is exclusive only when its category is a known single-slot key, matched with case, and
  // its source is anything other than exactly guess. So Guess in capitals, an empty source, user,
  // pack and catalog all count.
  const Case cases[] = {
      {{"terrains", "guess"}, false}, {{"terrains", "user"}, true}, {{"terrains", "pack"}, true},
      {{"terrains", ""}, true},       {{"heroes", "user"}, false},  {{"Terrains", "user"}, false},
      {{"huds", "catalog"}, true},    {{"made-up", "user"}, false}, {{"music", "Guess"}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(categories::is_exclusive(c.mod), c.exclusive) << c.mod.category << "/" << c.mod.categorySource;
}

TEST(Categories, Guess) {
  struct Case {
    const char* what;
    std::optional<std::string> given;
    Paths paths;
    std::size_t heroes;
    std::string expected;
  };
  // The cases fix the rule order. A given key is kept as it is, and shaders beat maps. The maps
  // share must be above 0.3 (4 of 10), and the sounds share above 0.6 (7 of 10). Announcer sounds
  // beat a single hero; one hero gives heroes, two do not. Patterns match anywhere in a path, so
  // street counts for tree and reward for ward, and matching is case-sensitive.
  const std::vector<Case> cases = {
      {"given key kept, known or not", "made-up", repeat("maps/", 10), 0, "made-up"},
      {"no paths", std::nullopt, {}, 0, "other"},
      {"3 of 10 maps is not above 0.3", std::nullopt, join({repeat("maps/", 3), repeat("x/", 7)}), 0, "other"},
      {"4 of 10 maps", std::nullopt, join({repeat("maps/", 4), repeat("x/", 6)}), 0, "terrains"},
      {"shader beats maps", std::nullopt, join({{"materials/dev/deferred_post_process_x.vmat_c"}, repeat("maps/", 9)}),
       0, "shaders"},
      {"panorama without hud", std::nullopt, repeat("panorama/images/", 10), 0, "other"},
      {"panorama with hud", std::nullopt, join({repeat("panorama/images/hud/", 7), repeat("x/", 3)}), 0, "huds"},
      {"dashboard layout", std::nullopt, join({repeat("panorama/images/", 9), {"panorama/layout/dashboard_x.xml"}}), 0,
       "backgrounds"},
      {"background folder anywhere", std::nullopt, {"a/b/background/c", "x"}, 0, "backgrounds"},
      {"announcer sounds before a hero", std::nullopt, join({repeat("sounds/vo/announcer/", 6), repeat("x/", 4)}), 1,
       "announcers"},
      {"music", std::nullopt, repeat("sounds/music/", 3), 0, "music"},
      {"one hero", std::nullopt, repeat("models/x/", 3), 1, "heroes"},
      {"two heroes are not a hero mod", std::nullopt, repeat("models/x/", 3), 2, "other"},
      {"couriers", std::nullopt, repeat("models/courier/", 3), 0, "couriers"},
      {"ward anywhere, reward counts", std::nullopt, repeat("particles/reward/", 3), 0, "wards"},
      {"event particles", std::nullopt, join({repeat("particles/econ/events/", 4), repeat("x/", 6)}), 0,
       "ti-bp-effects"},
      {"sounds above 0.6", std::nullopt, join({repeat("sounds/weapons/", 7), repeat("x/", 3)}), 0, "sounds"},
      {"sounds at 0.6", std::nullopt, join({repeat("sounds/weapons/", 6), repeat("x/", 4)}), 0, "other"},
      {"tree, street counts", std::nullopt, repeat("models/street/", 3), 0, "trees"},
      {"patterns are case-sensitive", std::nullopt, repeat("Maps/", 3), 0, "other"},
  };
  for (const auto& c : cases) EXPECT_EQ(categories::guess_category(c.given, c.paths, c.heroes), c.expected) << c.what;
}

TEST(Categories, PathShare) {
  Paths paths{"maps/a", "x/maps/b", "c"};
  // Patterns are regular expressions searched anywhere in each path, so ^ anchors to the start. An
  // empty list gives 0, and a pattern that does not compile also gives 0 rather than throwing.
  EXPECT_DOUBLE_EQ(categories::path_share(paths, "maps/"), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(categories::path_share(paths, "^maps/"), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(categories::path_share({}, "x"), 0.0);
  EXPECT_DOUBLE_EQ(categories::path_share(paths, "("), 0.0);
}

}  // namespace

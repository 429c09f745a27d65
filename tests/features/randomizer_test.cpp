/*
 * Tests the randomizer: grouping mods that exclude each other into pools, the unbiased index draw,
 * and the controller calls randomInfo, randomSet and randomRoll. Mods are grouped only when their
 * category is given (not guessed) or when they are skins of exactly one hero, and a pool needs at
 * least two mods. A roll turns on one mod per chosen pool in the active profile and keeps the
 * global order. It records the picks as the last roll, adds one undo step and schedules a sync.
 * The clean profile and empty pools refuse the roll without changing any state.
 */
#include "features/randomizer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "controller/data_fixture.hpp"
#include "core/library/operations.hpp"
#include "core/randomizer/pools.hpp"
#include "core/randomizer/random_source.hpp"
#include "support/library_fixtures.hpp"
#include "support/library_store.hpp"

using namespace zelv;
using test::args;

namespace {

using Strings = std::vector<std::string>;

using test::kA, test::kB, test::kC, test::kD, test::kE, test::kF, test::kG, test::kH;

// Makes a stored mod in the "heroes" category carrying the given hero list.
library::ModRec hero_mod(const std::string& id, std::string name, Strings heroes) {
  auto m = test::store_mod(id, std::move(name), "heroes");
  m.heroes = std::move(heroes);
  return m;
}

// Replaces the enabled list of the profile whose id is `active`, then makes `active` the active
// profile.
library::State with_enabled(library::State s, Strings enabled, std::string active = "main") {
  for (auto& p : s.profiles)
    if (p.id == active) p.enabled = std::move(enabled);
  s.activeProfile = std::move(active);
  return s;
}

// Returns an empty list when no profile matches the active id.
Strings active_enabled(const library::State& s) {
  for (const auto& p : s.profiles)
    if (p.id == s.activeProfile) return p.enabled;
  return {};
}

// Starts with no last roll recorded.
library::State with_random(library::State s, bool enabled, Strings groups) {
  s.random = library::RandomState{enabled, std::move(groups), std::nullopt};
  return s;
}

// Only A and F form the terrain pool, since D's category is guessed. Only B and G form the axe
// pool: C names two heroes and E none. H is alone in the huds category, so it forms no pool.
TEST(ConflictGroups, OneHeroSkinsAndGivenSingleSlotCategoriesOnly) {
  const std::vector<library::ModRec> mods = {
      test::store_mod(kA, "T1", "terrains"),
      hero_mod(kB, "Axe 1", {"axe"}),
      hero_mod(kC, "Two heroes", {"axe", "lina"}),
      test::store_mod(kD, "T guessed", "terrains", "guess"),
      hero_mod(kE, "No hero", {}),
      test::store_mod(kF, "T2", "terrains"),
      hero_mod(kG, "Axe 2", {"axe"}),
      test::store_mod(kH, "Lone HUD", "huds"),
  };
  std::vector<const library::ModRec*> ptrs;
  for (const auto& m : mods) ptrs.push_back(&m);
  EXPECT_EQ(categories::conflict_groups(ptrs),
            (std::vector<categories::RandomPool>{{"terrains", {kA, kF}}, {"hero:axe", {kB, kG}}}));
  EXPECT_EQ(randomizer::section_key("hero:axe"), "heroes");
  EXPECT_EQ(randomizer::section_key("terrains"), "terrains");
}

// There are 3000 draws over 3 candidates, an expected 1000 each, and each count must fall within
// 100 of that.
TEST(RandomPick, EveryCandidateEquallyLikelyWithAFixedSeed) {
  std::mt19937_64 gen(20261214);
  std::array<int, 3> counts{};
  for (int i = 0; i < 3000; ++i) ++counts[randomizer::pick_index(gen, 3)];
  for (int c : counts) {
    EXPECT_GE(c, 900);
    EXPECT_LE(c, 1100);
  }
}

// Trace: 0 * 3 has a low half of 0, below the threshold of 1, so it is redrawn. ~0 * 3 = 3 * 2^64
// - 3 has a high half of 2, giving index 2. `next` equal to 2 shows that exactly two draws were
// used. With one candidate the threshold is 0, so the first draw always stands.
TEST(RandomPick, DrawsInTheBiasedRangeAreRepeated) {
  // For 3 candidates 2^64 mod 3 = 1: a draw whose low half of draw*3 is 0 is thrown away.
  struct Scripted {
    std::vector<std::uint64_t> values;
    std::size_t next = 0;
    std::uint64_t operator()() { return values.at(next++); }
  };
  Scripted gen{{0, ~0ULL}};
  EXPECT_EQ(randomizer::pick_index(gen, 3), 2u);
  EXPECT_EQ(gen.next, 2u);
  Scripted one{{5}};
  EXPECT_EQ(randomizer::pick_index(one, 1), 0u);
}

// Two terrains and two HUDs (categories given), two skins of one hero.
library::State six_mods() {
  return test::state_with({test::store_mod(kA, "Terrain A", "terrains"), test::store_mod(kB, "HUD B", "huds"),
                           hero_mod(kC, "Axe C", {"axe"}), test::store_mod(kD, "Terrain D", "terrains"),
                           test::store_mod(kE, "HUD E", "huds"), hero_mod(kF, "Axe F", {"axe"})});
}

// Each section holds 2 mods in one pool, and every section is on by default. Heroes come first;
// after that "hud" sorts before the Cyrillic label once lowercased.
TEST(RandomInfo, HeroesFirstThenSectionsByLowerCasedLabel) {
  test::DataFolderController f(six_mods());
  const json::Value info = f.call("randomInfo");
  const json::Value expected = json::Value::parse(R"({"enabled": false, "groups": [
      {"key": "heroes", "mods": 2, "pools": 1, "label": "Скины героев", "on": true},
      {"key": "huds", "mods": 2, "pools": 1, "label": "HUD", "on": true},
      {"key": "terrains", "mods": 2, "pools": 1, "label": "Ландшафты", "on": true}],
      "last": null, "clean": false})");
  EXPECT_EQ(info, expected);
}

// heroes sorts first whatever its label. Other sections compare by lowercased label, so "абв"
// comes before "абвг". A labelled section is not less than one without a label.
TEST(RandomInfo, SectionOrder) {
  auto section = [](const char* key, const char* label) { return json::Value{{"key", key}, {"label", label}}; };
  struct Case {
    json::Value a, b;
    bool less;
  };
  const Case cases[] = {
      {section("heroes", "я"), section("huds", "A"), true},
      {section("huds", "A"), section("heroes", "a"), false},
      {section("huds", "HUD"), section("terrains", "Ландшафты"), true},
      {section("terrains", "Ландшафты"), section("huds", "HUD"), false},
      {section("x", "Абв"), section("y", "абвг"), true},
      {section("x", "abc"), json::Value{{"key", "y"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(features::random_group_less(c.a, c.b), c.less) << c.a << " " << c.b;
}

// Only the first 60 groups are kept. Non-string entries are saved as their JSON text. A value that
// is not an object, or groups that are not an array, keep the default groups. `enabled` follows
// truthiness: 1 is on, while an empty string and null are off. Every case saves the state and asks
// for a view.
TEST(RandomSet, ArgumentTable) {
  Strings many;
  for (int i = 0; i < 61; ++i) many.push_back("g" + std::to_string(i));
  Strings first60(many.begin(), many.begin() + 60);
  const library::RandomState defaults;
  struct Case {
    const char* name;
    json::Value arg;
    bool enabled;
    Strings groups;
  };
  const Case cases[] = {
      {"61 keys keep 60", json::Value{{"groups", many}}, false, first60},
      {"non-strings as JSON text",
       json::Value::parse(R"({"groups": [5, "huds", null, {"a": 1}]})"),
       false,
       {"5", "huds", "null", R"({"a":1})"}},
      {"not an object", json::Value("on"), false, defaults.groups},
      {"groups not an array", json::Value{{"groups", "huds"}}, false, defaults.groups},
      {"enabled number", json::Value{{"enabled", 1}}, true, defaults.groups},
      {"enabled empty text", json::Value{{"enabled", ""}}, false, defaults.groups},
      {"enabled null", json::Value{{"enabled", nullptr}, {"groups", json::Value::array()}}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::DataFolderController f(six_mods());
    const json::Value info = f.call("randomSet", args(c.arg));
    const auto saved = f.saved();
    ASSERT_TRUE(saved.random);
    EXPECT_EQ(saved.random->enabled, c.enabled);
    EXPECT_EQ(saved.random->groups, c.groups);
    EXPECT_EQ(info["enabled"], c.enabled);
    EXPECT_TRUE(f.view_requested());
  }
}

// The seed is fixed at 7 so the five rounds can be repeated. In each round the terrain flips
// because exactly one of A and D is on. The enabled list stays sorted by each mod's index in the
// global order. There are three picks, one per pool, and five rolls leave five undo steps.
TEST(RandomRoll, SwitchesEachChosenGroupWithAnUndoStep) {
  // Terrains: A on, D off -> always D. HUDs B and E both off -> one of them. Axe: both skins on ->
  // exactly one stays. G is a guessed terrain and H a mod for two heroes: outside every group.
  auto s = six_mods();
  s.mods.insert_or_assign(kG, test::store_mod(kG, "Guessed", "terrains", "guess"));
  s.mods.insert_or_assign(kH, hero_mod(kH, "Two heroes", {"axe", "lina"}));
  s.order.push_back(kG);
  s.order.push_back(kH);
  // Only D gets a preview, so only D's pick carries an image address.
  s.mods.find(kD)->preview = "preview.png";
  test::DataFolderController f(with_enabled(s, {kA, kC, kF, kH}));
  randomizer::seed_thread_generator(7);
  for (int round = 0; round < 5; ++round) {
    const Strings before = active_enabled(f.saved());
    f.clear_deadlines();
    const json::Value answer = f.call("randomRoll");
    ASSERT_EQ(answer["ok"], true);
    const Strings after = active_enabled(f.saved());
    const std::set<std::string> on(after.begin(), after.end());
    EXPECT_EQ(on.count(kA) + on.count(kD), 1u);
    EXPECT_NE(on.contains(kA), std::ranges::find(before, kA) != before.end());  // the terrain always changes
    EXPECT_EQ(on.count(kB) + on.count(kE), 1u);
    EXPECT_EQ(on.count(kC) + on.count(kF), 1u);
    EXPECT_TRUE(on.contains(kH));
    EXPECT_FALSE(on.contains(kG));
    // Kept in the global order.
    const Strings order = f.saved().order;
    EXPECT_TRUE(std::ranges::is_sorted(
        after, {}, [&](const std::string& id) { return std::ranges::find(order, id) - order.begin(); }));
    ASSERT_EQ(answer["picks"].size(), 3u);
    EXPECT_EQ(f.saved().random->last->at("picks"), answer["picks"]);
    EXPECT_TRUE(f.sync_scheduled());
  }
  EXPECT_EQ(f.history_labels().front(), "Случайный образ");
  EXPECT_EQ(f.history_labels().size(), 5u);
  EXPECT_TRUE(f.toasts().empty());

  // The picks name the group and carry the preview's address on the library route.
  const json::Value picks = f.saved().random->last->at("picks");
  for (const auto& p : picks) {
    if (p["id"] == kD) {
      EXPECT_EQ(p, (json::Value{{"group", "Ландшафты"},
                                {"name", "Terrain D"},
                                {"id", kD},
                                {"image", "zelv://localhost/library/" + kD + "/preview.png"}}));
    }
    if (p["id"] == kC) {
      EXPECT_EQ(p["group"], "Axe");
    }
    if (p["id"] != kD) {
      EXPECT_TRUE(p["image"].is_null());
    }
  }
}

TEST(RandomRoll, NothingToRollAndTheCleanProfile) {
  struct Case {
    const char* name;
    library::State state;
    bool quiet;
    json::Value answer;
    Strings toasts;
  };
  auto one_terrain = test::state_with(
      {test::store_mod(kA, "T", "terrains"), test::store_mod(kB, "H", "huds"), test::store_mod(kC, "H2", "huds")});
  // An empty pool list answers with ok false and empty picks. The clean profile answers with ok
  // false and no picks field.
  const json::Value nothing = json::Value{{"ok", false}, {"picks", json::Value::array()}};
  const Case cases[] = {
      {"empty groups",
       with_random(six_mods(), false, {}),
       false,
       nothing,
       {"Нечего перемешивать: нужно хотя бы два мода в выбранных разделах"}},
      {"empty groups, quiet", with_random(six_mods(), false, {}), true, nothing, {}},
      {"a chosen section without groups",
       with_random(one_terrain, false, {"terrains"}),
       false,
       nothing,
       {"Нечего перемешивать: нужно хотя бы два мода в выбранных разделах"}},
      {"clean profile",
       with_enabled(six_mods(), {}, "clean"),
       false,
       json::Value{{"ok", false}},
       {"Сейчас включён профиль «Чистая Dota» — выбери другой профиль"}},
      {"clean profile, quiet", with_enabled(six_mods(), {}, "clean"), true, json::Value{{"ok", false}}, {}},
  };
  // In every case the saved state is unchanged, there is no undo step and no sync, and quiet mode
  // drops the toast.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::DataFolderController f(c.state);
    const library::State before = f.saved();
    EXPECT_EQ(features::random_roll(*f.ctl, c.quiet), c.answer);
    Strings texts;
    for (const auto& t : f.toasts()) texts.push_back(t["text"]);
    EXPECT_EQ(texts, c.toasts);
    EXPECT_TRUE(f.history_labels().empty());
    EXPECT_EQ(f.saved(), before);
    EXPECT_FALSE(f.sync_scheduled());
  }
}

TEST(RandomRoll, GameExitRollIsKeptForTheNextLaunch) {
  struct Case {
    const char* name;
    bool enabled;
    const char* profile;
    bool rolls;
  };
  // A roll happens only when the randomizer is on and the profile is not clean. It sets
  // `upkeep.randomizer_rolled`, adds one undo step and shows no toast.
  const Case cases[] = {{"on", true, "main", true}, {"off", false, "main", false}, {"clean", true, "clean", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::DataFolderController f(with_random(with_enabled(six_mods(), {}, c.profile), c.enabled, {"terrains"}));
    EXPECT_EQ(features::roll_after_game_exit(*f.ctl), c.rolls);
    EXPECT_EQ(f.ctl->lock_state()->upkeep.randomizer_rolled, c.rolls);
    EXPECT_EQ(f.history_labels().size(), c.rolls ? 1u : 0u);
    EXPECT_TRUE(f.toasts().empty());
  }
}

// The view repeats the saved settings and the picks of the roll just made.
TEST(RandomRoll, TheViewShowsTheSettingsAndTheLastRoll) {
  test::DataFolderController f(with_random(six_mods(), true, {"huds"}));
  const json::Value answer = f.call("randomRoll");
  const json::Value view = f.call("view");
  EXPECT_EQ(view["random"]["enabled"], true);
  EXPECT_EQ(view["random"]["last"]["picks"], answer["picks"]);
}

}  // namespace

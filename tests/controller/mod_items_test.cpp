/*
 * Checks how mod_item_json turns one library mod into the JSON item the page shows: whether its
 * units get numbered pak slots or go into the merged package, which enabled mods it beats or loses
 * to over shared paths, its image address, category and catalog key, and its health verdict.
 * ItemsFixture builds a Library in memory, and each test fills it completely before calling
 * make_item_context, then reads items by index. is_updatable and catalog_facts are tested on their
 * own against small catalog records.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "controller/library/mod_items.hpp"
#include "core/deploy/deploy_item.hpp"
#include "fixture.hpp"
#include "support/library_fixtures.hpp"
#include "support/library_store.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

using Strings = std::vector<std::string>;

// A library in memory: `units[i]` units for mod i, every mod enabled in "main", the given paths.
struct ItemsFixture {
  // Declared before lib, so the folder exists when empty_library runs; members are initialised in
  // declaration order.
  test::TempDir dir;
  library::Library lib = test::empty_library(dir.path());
  // Ids in the order they were added, so index i in mod() and item() means the i-th added mod,
  // which is also its place in state.order.
  std::vector<std::string> ids;

  // The units that store_mod gives are cleared first, so mod i ends with exactly units[i] units
  // named u0_dir.vpk, u1_dir.vpk and so on.
  explicit ItemsFixture(const std::vector<int>& units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
      auto m = test::store_mod(test::mod_id(static_cast<int>(i)), fmt::format("Mod {}", i));
      m.units.clear();
      for (int u = 0; u < units[i]; ++u) m.units.push_back(library::Unit{fmt::format("u{}_dir.vpk", u), {}, 1});
      add(std::move(m), true);
    }
  }
  // Registers the mod everywhere the item builder reads: the shared paths cache, the load order
  // and, only when enabled is true, the enabled list of the first profile.
  void add(library::ModRec m, bool enabled, Strings paths = {}) {
    ids.push_back(m.id);
    lib.paths_cache[m.id] = std::make_shared<const Strings>(std::move(paths));
    lib.state.order.push_back(m.id);
    if (enabled) lib.state.profiles[0].enabled.push_back(m.id);
    // The id is copied before m is moved into the map; otherwise the key and the value would both
    // be taken from the same record in one call.
    std::string id = m.id;
    lib.state.mods.insert_or_assign(std::move(id), std::move(m));
  }
  const library::ModRec& mod(std::size_t i) const { return *lib.state.mods.find(ids[i]); }
  json::Value item(const ItemContext& ctx, std::size_t i) const { return mod_item_json(ctx, i, mod(i)); }
};

// Two pseudo packages; each case cuts the list to the number it needs, 0 or 2.
std::vector<deploy::DeployItem> both_packages() {
  return deploy::pseudo_mods(std::filesystem::path("/data/english-fix/texts_dir.vpk"),
                             std::filesystem::path("/data/custom-texts/texts_dir.vpk"));
}

TEST(ModItems, EnabledModsSplitBetweenPakSlotsAndTheMergedPackage) {
  struct Case {
    std::vector<int> units;
    std::size_t pseudo;
    std::size_t direct;  // the first `direct` mods get slots, the rest are merged
  };
  // Slots run from pak02 to pak99, which is 98 in all. With 99 mods, one slot is kept for the
  // merged package: 97 are direct and 2 are merged. With 2 pseudo packages and 97 mods: 98 - 2 - 1
  // = 95 direct. In the last case the first 95 mods take pak02..pak96, which leaves three slots,
  // one of them kept.
  const std::vector<Case> cases = {
      {std::vector<int>(98, 1), 0, 98},  // everything fits: pak02..pak99
      {std::vector<int>(99, 1), 0, 97},  // one slot stays for the merged package
      {std::vector<int>(97, 1), 2, 95},  // both packages take a slot each
      // A three-unit mod meeting two free slots is merged, and so is the small one after it.
      {[] {
         std::vector<int> u(95, 1);
         u.push_back(3);
         u.push_back(1);
         return u;
       }(),
       0, 95},
  };
  for (const auto& c : cases) {
    ItemsFixture f(c.units);
    auto pseudo = both_packages();
    pseudo.resize(c.pseudo);
    const ItemContext ctx = make_item_context(f.lib, pseudo, nullptr);
    // Advances by one for each unit of a direct mod, so the expected names follow the load order
    // with no gaps.
    int slot = 2;
    for (std::size_t i = 0; i < c.units.size(); ++i) {
      auto item = f.item(ctx, i);
      const bool direct = i < c.direct;
      EXPECT_EQ(item["merged"], !direct) << i;
      EXPECT_EQ(item["overflow"], false) << i;
      Strings slots;
      if (direct)
        for (int u = 0; u < c.units[i]; ++u) slots.push_back(fmt::format("pak{:02}_dir.vpk", slot++));
      EXPECT_EQ(item["slots"], json::string_array(slots)) << i;
    }
    // slot is one past the last direct slot. Adding the pseudo packages must not pass 100, the
    // slot after pak99. For example, 95 direct gives 97, plus 2 is 99.
    EXPECT_LE(slot + static_cast<int>(c.pseudo), 100);
  }
}

TEST(ModItems, APathIsChargedToItsFirstProviderOnly) {
  ItemsFixture f({});
  f.add(test::store_mod(test::mod_id(1), "A"), true, {"p", "a"});
  f.add(test::store_mod(test::mod_id(2), "B"), true, {"p"});
  f.add(test::store_mod(test::mod_id(3), "Off"), false, {"p", "a"});
  f.add(test::store_mod(test::mod_id(4), "C"), true, {"p", "a"});
  const ItemContext ctx = make_item_context(f.lib, {}, nullptr);
  // The shape of one entry in beats or losesTo; count is the number of paths charged.
  auto pair = [&](std::size_t i, std::uint64_t count) {
    return json::Value{{"id", f.ids[i]}, {"name", f.mod(i).name}, {"count", count}};
  };
  // A comes first in the order, so it takes p from B (one path) and both p and a from C (two). The
  // disabled mod between them is not counted.
  EXPECT_EQ(f.item(ctx, 0)["beats"], json::Value::array({pair(1, 1), pair(3, 2)}));
  EXPECT_EQ(f.item(ctx, 0)["losesTo"], json::Value::array());
  EXPECT_EQ(f.item(ctx, 1)["losesTo"], json::Value::array({pair(0, 1)}));
  EXPECT_EQ(f.item(ctx, 1)["beats"], json::Value::array());
  // C loses both paths to A and none to B, because each path goes only to its first enabled
  // provider.
  EXPECT_EQ(f.item(ctx, 3)["losesTo"], json::Value::array({pair(0, 2)}));
  // A disabled mod takes part in nothing.
  auto off = f.item(ctx, 2);
  EXPECT_EQ(off["enabled"], false);
  EXPECT_EQ(off["losesTo"], json::Value::array());
  EXPECT_EQ(off["beats"], json::Value::array());
  EXPECT_EQ(off["slots"], json::Value::array());
  EXPECT_EQ(off["merged"], false);
}

TEST(ModItems, ImageAddressesAreBuiltOnlyFromTheLibrarysOwnNames) {
  const std::string id = test::mod_id(1);
  const std::string axe = "https://cdn.cloudflare.steamstatic.com/apps/dota2/images/dota_react/heroes/axe.png";
  struct Case {
    std::optional<std::string> preview;
    Strings heroes;
    json::Value image;
  };
  // A preview becomes a zelv address under the mod's id. With no preview, a single hero gives its
  // CDN image, and zero or two heroes give null. A preview that would leave the folder gives null
  // even with a hero, so it never falls back to the hero image.
  const std::vector<Case> cases = {
      {"preview.webp", {"axe"}, "zelv://localhost/library/" + id + "/preview.webp"},
      {std::nullopt, {"axe"}, axe},
      {std::nullopt, {"axe", "pudge"}, nullptr},
      {std::nullopt, {}, nullptr},
      {"my shot #1 (big).png", {}, "zelv://localhost/library/" + id + "/my%20shot%20%231%20(big).png"},
      {"снимок.jpg", {}, "zelv://localhost/library/" + id + "/%D1%81%D0%BD%D0%B8%D0%BC%D0%BE%D0%BA.jpg"},
      // Names that would leave the mod's folder build no address at all.
      {"../../state.json", {"axe"}, nullptr},
      {"a/b.png", {}, nullptr},
      {"..", {}, nullptr},
  };
  for (const auto& c : cases) {
    ItemsFixture f({});
    auto m = test::store_mod(id, "M");
    m.preview = c.preview;
    m.heroes = c.heroes;
    f.add(std::move(m), false);
    EXPECT_EQ(f.item(make_item_context(f.lib, {}, nullptr), 0)["image"], c.image) << c.preview.value_or("-");
  }
  // An id that would leave the library is refused in the same way.
  EXPECT_EQ(library_image_url("../x", "a.png"), std::nullopt);
  EXPECT_EQ(hero_image_url("a b/c"),
            "https://cdn.cloudflare.steamstatic.com/apps/dota2/images/dota_react/heroes/a%20b%2Fc.png");
  // Marks such as - _ . ! ~ * ' ( ) stay as they are, while / becomes %2F. The é is encoded as its
  // two UTF-8 bytes.
  EXPECT_EQ(encode_uri_component("Tree pack (new)/a.zip"), "Tree%20pack%20(new)%2Fa.zip");
  EXPECT_EQ(encode_uri_component("é-_.!~*'"), "%C3%A9-_.!~*'");
  EXPECT_EQ(encode_uri_component(""), "");
}

TEST(ModItems, SingleSlotCategoryAndCatalogKey) {
  ItemsFixture f({});
  f.add(test::store_mod(test::mod_id(1), "Guessed", "terrains", "guess"), false);
  auto given = test::store_mod(test::mod_id(2), "Given", "terrains", "catalog");
  given.catalogKey = "terrains/own.zip";  // a catalog source's own key wins over it
  given.source = library::Source{"catalog", "terrains/given.zip", {}, {}, {}, {}, json::Value::object()};
  f.add(std::move(given), false);
  auto linked = test::store_mod(test::mod_id(3), "Linked", "unknown-key");
  linked.catalogKey = "huds/linked.zip";
  linked.source = library::Source{"file", {}, {}, {}, {}, {}, json::Value::object()};
  f.add(std::move(linked), false);
  const ItemContext ctx = make_item_context(f.lib, {}, nullptr);
  // Same category as the next mod, but not single; the two differ only in the last store_mod
  // argument.
  EXPECT_EQ(f.item(ctx, 0)["single"], false);
  EXPECT_EQ(f.item(ctx, 1)["single"], true);
  // For a catalog source, the key of the source is reported, not the mod's own catalogKey.
  EXPECT_EQ(f.item(ctx, 1)["catalogKey"], "terrains/given.zip");
  // With a file source, the mod's own catalogKey is used instead.
  EXPECT_EQ(f.item(ctx, 2)["catalogKey"], "huds/linked.zip");
  // A category that is not known gets the fallback label.
  EXPECT_EQ(f.item(ctx, 2)["categoryLabel"], "Разное");
  EXPECT_EQ(f.item(ctx, 0)["catalogKey"], nullptr);
}

// Stand-ins for the catalog's records, with the members the view reads.
struct TestVariant {
  std::string key;
};
struct TestItem {
  std::optional<std::string> rev;
  std::vector<TestVariant> variants;
};
struct TestCatalog {
  std::vector<TestItem> items;
};

TEST(ModItems, UpdatableWhenTheCatalogEntryHasAnotherRevision) {
  // Keys a and b appear first at r2, c has no revision, and b appears again at r9.
  const TestCatalog data{{{"r2", {{"heroes/a.zip"}, {"heroes/b.zip"}}},
                          {std::nullopt, {{"heroes/c.zip"}}},
                          {"r9", {{"heroes/b.zip"}}}}};  // a later entry with the same key does not decide
  const CatalogFacts facts = catalog_facts(data, "https://example.org");
  struct Case {
    std::string type;
    std::optional<std::string> key;
    std::optional<std::string> rev;
    bool with_catalog;
    bool updatable;
  };
  // A catalog mod is updatable only when its key and revision are both set, its key is found and
  // the first matching entry has another revision. So b at r1 is updatable and b at r2 is not. Key
  // c, a missing key or revision, an unknown key, a link source, or no facts all give false.
  for (const auto& c :
       {Case{"catalog", "heroes/a.zip", "r1", true, true}, Case{"catalog", "heroes/a.zip", "r2", true, false},
        Case{"catalog", "heroes/b.zip", "r1", true, true}, Case{"catalog", "heroes/b.zip", "r2", true, false},
        Case{"catalog", "heroes/c.zip", "r1", true, false}, Case{"catalog", "heroes/a.zip", std::nullopt, true, false},
        Case{"catalog", std::nullopt, "r1", true, false}, Case{"catalog", "heroes/x.zip", "r1", true, false},
        Case{"link", "heroes/a.zip", "r1", true, false}, Case{"catalog", "heroes/a.zip", "r1", false, false}}) {
    auto m = test::store_mod(test::mod_id(1), "M");
    m.source = library::Source{c.type, c.key, {}, c.rev, {}, {}, json::Value::object()};
    EXPECT_EQ(is_updatable(m, c.with_catalog ? &facts : nullptr), c.updatable)
        << c.type << " " << c.key.value_or("-") << " " << c.rev.value_or("-");
  }
}

TEST(ModItems, HealthVerdicts) {
  struct Case {
    library::HealthRec rec;
    json::Value health;
  };
  auto verdict = [](const char* v, int present, int total, int lost) {
    return json::Value{{"verdict", v}, {"present", present}, {"total", total}, {"lost", lost}};
  };
  // Dismissed hides only the outdated verdict; changed still shows with dismissed set. Half
  // present with nothing lost, and a zero total, both give no verdict.
  const std::vector<Case> cases = {
      {{10, 0, 10, "s", 0, 1, false}, verdict("outdated", 0, 10, 0)},
      {{10, 0, 10, "s", 0, 1, true}, nullptr},  // dismissed hides "outdated" only
      {{10, 5, 10, "s", 2, 1, true}, verdict("changed", 5, 10, 2)},
      {{10, 5, 10, "s", 0, 1, false}, nullptr},
      {{0, 0, 0, "s", 3, 1, false}, nullptr},
  };
  for (const auto& c : cases) {
    // A second mod with no record shows that the verdict is kept per mod.
    ItemsFixture f({1, 1});
    // health is optional, so it is set to an empty state before the record goes in.
    f.lib.state.health = library::HealthState{};
    f.lib.state.health->mods[f.ids[0]] = c.rec;
    const ItemContext ctx = make_item_context(f.lib, {}, nullptr);
    EXPECT_EQ(f.item(ctx, 0)["health"], c.health) << c.rec.present << "/" << c.rec.total;
    EXPECT_EQ(f.item(ctx, 1)["health"], nullptr);
  }
  // No health check yet.
  ItemsFixture f({1});
  EXPECT_EQ(f.item(make_item_context(f.lib, {}, nullptr), 0)["health"], nullptr);
}

}  // namespace

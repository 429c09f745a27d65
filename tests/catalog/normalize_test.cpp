/*
 * Checks that a raw catalog index and a checksum list become the catalog record. normalize_catalog
 * runs on a fixture index that covers every rule, and hero detection is checked on names and
 * groups. fetch_catalog runs against a fixture mirror to check two things: an index with no usable
 * mods is refused, and a missing checksum list falls back to the checksums of the catalog passed
 * in. The cache file written by a fetch is read back and compared with the record.
 */
#include <gtest/gtest.h>

#include "catalog_fixture.hpp"
#include "controller/catalog/catalog_cache.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/catalog/catalog_mirrors.hpp"
#include "controller/catalog/catalog_normalize.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

// A few entries that exercise every rule: groups with and without ids, styles, skipped
// categories, rejected mods and styles, dates, tags, heroes and previews.
const char* kIndex = R"({
  "modsData": {
    "trees": {"groups": [
      {"id": 12, "name": "Forest", "mods": [
        {"name": "Tree", "preview": "tree.webm", "meta": {"date": 1700000000, "commit-sha": "abc"},
         "tags": {"new": true, "old": false, "one": 1},
         "styles": [{"label": "Blue", "file": "tree/Blue.VPK", "preview": "tree blue/p.png"},
                    {"label": "", "file": "tree/plain.zip"},
                    {"label": "Empty", "file": "tree/e.zip", "preview": ""},
                    {"label": "Web", "file": "https://x/y.zip"},
                    {"label": "Text", "file": "t.txt"},
                    {"label": "None"}]},
        {"name": ""}, {"name": 5, "file": "n.zip"}, {"name": "Only links", "file": "http://x/a.zip"}]},
      {"id": null, "mods": [{"name": "Rock", "file": "Rock.vpk", "styles": [], "meta": {"date": ""}}]},
      {"mods": [{"name": "Rock", "file": "Rock2.zip", "meta": {"date": {"d": 1}}}]},
      7]},
    "news": [{"name": "N", "file": "n.zip"}],
    "heroes": [{"name": "Pudge and Axe set", "file": "h.zip", "preview": "HTTPS://img/x.PNG", "tags": ["a"]},
               {"name": "Set", "file": "s.zip", "preview": "https://img/s.png"}],
    "empty": [{"name": "NoFile"}],
    "odd": "text"
  },
  "recentlyAddedMods": [{"category": "trees"}, 5, {"category": "news", "name": "N"}]
})";

// Checksums are keyed as category/file. The second key differs from the first only in case, and
// the heroes value is a number, so neither yields a checksum.
const char* kHashes = R"({"trees/tree/Blue.VPK": "AB12", "trees/tree/blue.vpk": "zz", "heroes/h.zip": 7})";

TEST(CatalogNormalise, FixtureIndexBecomesTheCatalogRecord) {
  const json::Value index = json::Value::parse(kIndex);
  const json::Value hashes = json::Value::parse(kHashes);
  test::ScopedEnv none("ZELV_CATALOG_BASE", std::nullopt);
  const std::string base(kSiteMirror1);
  // The site mirror is the base, and 42 is the fetch time that ends up in fetchedAt.
  const Data d = normalize_catalog(index, checksum_map(hashes), base, 42);

  // The five items are Tree, two Rock entries and two heroes sets. The empty-name mod, the
  // number-name mod, the links-only mod, group 7, and the news, empty and odd categories add none.
  ASSERT_EQ(d.items.size(), 5u);
  const Item& tree = d.items[0];
  // The id joins category, group id and mod name with slashes. An absent or null group id leaves
  // the middle part empty, as trees//Rock shows.
  EXPECT_EQ(tree.id, "trees/12/Tree");
  EXPECT_EQ(tree.group, "Forest");
  EXPECT_EQ(tree.date, 1700000000);
  EXPECT_EQ(tree.rev, "abc");
  // Only tags whose value is exactly true are kept, so false and 1 are dropped.
  EXPECT_EQ(tree.tags, std::vector<std::string>{"new"});
  EXPECT_TRUE(tree.priority);
  // Three of the six styles survive. The web link, the .txt file and the style with no file are
  // rejected, while Blue.VPK counts despite its upper-case extension.
  ASSERT_EQ(tree.variants.size(), 3u);
  const Variant& blue = tree.variants[0];
  EXPECT_EQ(blue.label, "Blue");
  // The key is the category plus the file path as written, with its case kept.
  EXPECT_EQ(blue.key, "trees/tree/Blue.VPK");
  EXPECT_EQ(blue.sha256, "AB12") << "looked up by the key as written";
  // A relative preview becomes base/assets/previews/category/ followed by the path encoded as one
  // component. That is why the space and the inner slash are escaped.
  EXPECT_EQ(blue.preview, base + "/assets/previews/trees/tree%20blue%2Fp.png");
  EXPECT_FALSE(blue.video);
  EXPECT_FALSE(tree.variants[1].label) << "an empty label is none";
  // A style with no preview takes the mod's preview. A .webm preview marks the variant as video.
  EXPECT_EQ(tree.variants[1].preview, base + "/assets/previews/trees/tree.webm") << "the mod's preview";
  EXPECT_TRUE(tree.variants[1].video);
  EXPECT_FALSE(tree.variants[1].sha256);
  EXPECT_FALSE(tree.variants[2].preview) << "an empty style preview wins over the mod's";
  EXPECT_FALSE(tree.variants[2].video);

  EXPECT_EQ(d.items[1].id, "trees//Rock");
  EXPECT_FALSE(d.items[1].group);
  // An empty-string date reads as 0, while a date that is an object passes through unchanged.
  EXPECT_EQ(d.items[1].date, 0) << "an empty date is 0";
  EXPECT_EQ(d.items[1].variants[0].key, "trees/Rock.vpk");
  EXPECT_EQ(d.items[2].id, "trees//Rock") << "same ids both stay";
  EXPECT_EQ(d.items[2].date, (json::Value{{"d", 1}}));

  const Item& set = d.items[3];
  EXPECT_EQ(set.id, "heroes//Pudge and Axe set");
  // Heroes are detected from the mod name in the order they appear there.
  EXPECT_EQ(set.heroes, (std::vector<std::string>{"pudge", "axe"}));
  EXPECT_FALSE(set.priority);
  EXPECT_TRUE(set.tags.empty());
  EXPECT_EQ(set.variants[0].preview, base + "/assets/previews/heroes/HTTPS%3A%2F%2Fimg%2Fx.PNG")
      << "the scheme in capitals counts as relative";
  EXPECT_FALSE(set.variants[0].sha256) << "a checksum that is not a string";
  // A preview starting with lower-case https is used as it is, without the base.
  EXPECT_EQ(d.items[4].variants[0].preview, "https://img/s.png");

  ASSERT_EQ(d.cats.size(), 2u);
  EXPECT_EQ(d.cats[0].id, "trees");
  // trees counts Tree and both Rocks, and news brings no category at all.
  EXPECT_EQ(d.cats[0].count, 3u);
  EXPECT_EQ(d.cats[1].id, "heroes");
  // Each recent entry becomes category|name with missing parts left empty. Even the non-object
  // entry 5 yields a bare |.
  EXPECT_EQ(d.recent, (std::vector<std::string>{"trees|", "|", "news|N"}));
  EXPECT_EQ(d.fetchedAt, 42);
  EXPECT_EQ(d.base, base);
}

// Heroes found in the name come first, then those from the group that are not already listed. A
// group equal to the name adds nothing, Anti-Mage becomes antimage, and text naming no hero gives
// an empty list.
TEST(CatalogNormalise, HeroesInNameThenGroupOverlapsDroppedNoRepeats) {
  struct Case {
    const char* name;
    std::optional<std::string> group;
    std::vector<std::string> heroes;
  };
  for (const Case& c : std::vector<Case>{
           {"Axe and Pudge", std::string("Juggernaut pack"), {"axe", "pudge", "juggernaut"}},
           {"Pudge", std::string("Pudge"), {"pudge"}},
           {"Anti-Mage arcana", std::nullopt, {"antimage"}},
           {"Trees", std::string(""), {}},
       }) {
    EXPECT_EQ(detect_catalog_heroes(c.name, c.group), c.heroes) << c.name;
  }
}

// The only entries sit in a category the normalizer skips, so there are no items. The fetch fails
// with the no-mods error and the cache file is never written.
TEST(CatalogNormalise, IndexWithoutModsDataOrEntriesNeverReplacesTheCatalog) {
  test::CatalogFixture f;
  f.mirror.set("/assets/data/mods.json", R"({"modsData": {"news": [{"name": "N", "file": "n.zip"}]}})");
  auto got = fetch_catalog(f.ctl->catalog, nullptr);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Каталог недоступен: в каталоге нет модов");
  EXPECT_FALSE(std::filesystem::exists(f.ctl->catalog.cache_path));
}

// The first fetch has checksums. The second runs without the checksum list and passes the first
// record as previous, so it keeps AB12. The third passes nullptr and gets no checksum.
TEST(CatalogNormalise, MissingChecksumListKeepsThePreviousChecksums) {
  test::CatalogFixture f;
  f.mirror.set("/assets/data/mods.json", kIndex);
  f.mirror.set("/assets/data/mod-hashes.json", kHashes);
  auto first = fetch_catalog(f.ctl->catalog, nullptr);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)->items[0].variants[0].sha256, "AB12");
  // The file on disk is the record, read back whole.
  auto text = fsutil::read_file(f.ctl->catalog.cache_path);
  ASSERT_TRUE(text);
  auto read = read_catalog_cache(*text);
  ASSERT_TRUE(read);
  EXPECT_EQ(data_to_compact(*read), data_to_compact(**first));
  // The cache file holds the compact form pretty-printed, so text comparison works.
  EXPECT_EQ(*text, json::dump_pretty(json::Value::parse(data_to_compact(**first)))) << "the pretty form";

  f.mirror.remove("/assets/data/mod-hashes.json");
  auto kept = fetch_catalog(f.ctl->catalog, first->get());
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)->items[0].variants[0].sha256, "AB12");
  auto none = fetch_catalog(f.ctl->catalog, nullptr);
  ASSERT_TRUE(none);
  EXPECT_FALSE((*none)->items[0].variants[0].sha256);
}

}  // namespace

/*
 * Tests the on-disk catalog cache reader, the freshness rule and catalogLoad. read_catalog_cache
 * gives data only when the whole text has the expected shape. catalog_fresh decides by age whether
 * a stored copy may be served without fetching. catalogLoad uses a fresh copy in memory or in the
 * cache file without asking the mirror. When a fetch fails, it serves the stored copy marked
 * offline. catalog_answer_text gives the answer JSON for a Data value.
 */
#include <gtest/gtest.h>

#include "catalog_fixture.hpp"
#include "controller/catalog/catalog_cache.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "core/fsutil/fsutil.hpp"
#include "support/temp_dir.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

// One complete item in cache form; cache_text builds a valid cache around it.
const std::string kItem =
    R"({"id":"trees//Tree","name":"Tree","cat":"trees","group":null,"date":0,"rev":null,"tags":[],"heroes":[],)"
    R"("priority":true,"variants":[{"label":null,"key":"trees/t.vpk","file":"t.vpk","preview":null,"video":false,"sha256":null}]})";

// The 6 is the length of "Tree" with its quotes. The id's quoted form is "trees//Tree", not
// "Tree", so the first match is the name's value.
std::string cache_text(std::int64_t fetched_at, const std::string& name = "Tree") {
  std::string item = kItem;
  item.replace(item.find("\"Tree\""), 6, "\"" + name + "\"");
  return R"({"items":[)" + item + R"(],"cats":[{"id":"trees","count":1}],"recent":[],"fetchedAt":)" +
         std::to_string(fetched_at) + R"(,"base":null})";
}

TEST(CatalogCache, ReaderIsStrictAllOrNothing) {
  struct Case {
    const char* name;
    std::string text;
    bool usable;
  };
  const std::string good = cache_text(5);
  // Replaces only the first occurrence of `from` in the good text.
  auto with = [&](std::string from, std::string to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // Unknown keys, and any value for date, are accepted. A key repeated anywhere is refused, even
  // inside an ignored value. Integers must have no fraction and fit in signed 64 bits, counts must
  // not be negative, and typed fields must have their type.
  const std::vector<Case> cases{
      {"as written", good, true},
      {"byte-order mark", "\xEF\xBB\xBF" + good, true},
      {"white space around", " \n" + good + "\r\n\t", true},
      {"empty object", "{}", true},
      {"unknown keys anywhere", with("\"cats\"", "\"extra\":[1,{\"a\":null}],\"cats\""), true},
      {"unknown key in an item", with("\"name\"", "\"x\":{\"y\":1},\"name\""), true},
      {"date any value", with("\"date\":0", "\"date\":{\"a\":[1]}"), true},
      {"group missing", with("\"group\":null,", ""), true},
      {"empty file", "", false},
      {"not JSON", "catalog", false},
      {"text after the value", good + "x", false},
      {"top-level array", "[]", false},
      {"top-level null", "null", false},
      {"null name", with("\"name\":\"Tree\"", "\"name\":null"), false},
      {"video as text", with("\"video\":false", "\"video\":\"no\""), false},
      {"key twice in a variant", with("\"video\":false", "\"video\":false,\"video\":false"), false},
      {"unknown key twice", with("\"cats\"", "\"x\":1,\"x\":2,\"cats\""), false},
      {"key twice inside date", with("\"date\":0", "\"date\":{\"a\":1,\"a\":2}"), false},
      {"fraction for fetchedAt", with("\"fetchedAt\":5", "\"fetchedAt\":5.0"), false},
      {"fetchedAt beyond 64 bits", with("\"fetchedAt\":5", "\"fetchedAt\":9223372036854775808"), false},
      {"negative count", with("\"count\":1", "\"count\":-1"), false},
      {"tags with a number", with("\"tags\":[]", "\"tags\":[1]"), false},
      {"base as number", with("\"base\":null", "\"base\":1"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_catalog_cache(c.text).has_value(), c.usable) << c.name;

  // The lowest 64-bit value is accepted, so the range check includes its lower end.
  auto d = read_catalog_cache(with("\"fetchedAt\":5", "\"fetchedAt\":-9223372036854775808"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->fetchedAt, INT64_MIN);
  ASSERT_EQ(d->items.size(), 1u);
  EXPECT_EQ(d->items[0].variants[0].key, "trees/t.vpk");
  EXPECT_EQ(d->cats[0].count, 1u);
}

TEST(CatalogLoad, FreshnessBoundary) {
  struct Case {
    std::int64_t age;
    bool fresh;
  };
  // Now is fixed at 1'000'000'000. An age of 1'799'999 is fresh and 1'800'000 is stale. An age of
  // -1, a cache dated in the future, is never fresh.
  for (const Case& c : std::vector<Case>{{0, true}, {1'799'999, true}, {1'800'000, false}, {-1, false}})
    EXPECT_EQ(catalog_fresh(1'000'000'000 - c.age, 1'000'000'000), c.fresh) << c.age;
}

TEST(CatalogLoad, OnlineOfflineWithCacheAndWithout) {
  test::CatalogFixture f;
  const std::string index = R"({"modsData":{"heroes":[
      {"name":"Axe hat","file":"a.zip"},{"name":"axe and Pudge","file":"b.vpk","styles":[{"label":"L","file":"c.zip"}]},
      {"name":"Zeus","file":"z.zip"}]},"recentlyAddedMods":[]})";
  f.mirror.set("/assets/data/mods.json", index);
  f.mirror.set("/assets/data/mod-hashes.json", R"({"heroes/c.zip":"ff"})");

  // Online, nothing cached: fetched, written, listed with the hero tally sorted by name.
  json::Value a = f.call("catalogLoad");
  ASSERT_EQ(a["ok"], true) << a.dump();
  std::vector<std::string> keys;
  for (auto& [k, v] : a.items()) keys.push_back(k);
  // The data fields come first in their own order, followed by ok, offline and heroes.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"items", "cats", "recent", "fetchedAt", "base", "ok", "offline", "heroes"}));
  EXPECT_EQ(a["offline"], false);
  EXPECT_EQ(a["base"], f.mirror.base());
  // The label comes from the style. The sha256 is taken from mod-hashes by the variant's key, and
  // a missing preview is null.
  EXPECT_EQ(a["items"][1]["variants"][0], (json::Value{{"label", "L"},
                                                       {"key", "heroes/c.zip"},
                                                       {"file", "c.zip"},
                                                       {"preview", nullptr},
                                                       {"video", false},
                                                       {"sha256", "ff"}}));
  // Names are matched ignoring case: "Axe hat" and "axe and Pudge" both count for axe. The list is
  // sorted by id, and Zeus's id is "zuus", so it comes last.
  ASSERT_EQ(a["heroes"].size(), 3u);
  EXPECT_EQ(a["heroes"][0]["id"], "axe");
  EXPECT_EQ(a["heroes"][0]["count"], 2);
  EXPECT_EQ(a["heroes"][0]["image"],
            "https://cdn.cloudflare.steamstatic.com/apps/dota2/images/dota_react/heroes/axe.png");
  EXPECT_EQ(a["heroes"][1]["id"], "pudge");
  EXPECT_EQ(a["heroes"][2]["id"], "zuus");
  EXPECT_TRUE(std::filesystem::exists(f.ctl->catalog.cache_path));
  EXPECT_TRUE(f.ctl->deadlines.get().view) << "a view is requested";

  // Fresh in memory: no request at all.
  f.mirror.clear_asked();
  EXPECT_EQ(f.call("catalogLoad")["offline"], false);
  EXPECT_TRUE(f.mirror.asked().empty());

  // Forced with the mirror gone: the copy in memory, offline.
  f.mirror.remove("/assets/data/mods.json");
  // Argument 1 forces a fetch even though the copy in memory is fresh. The mirror is asked exactly
  // once.
  json::Value off = f.call("catalogLoad", json::Value::array({1}));
  EXPECT_EQ(off["ok"], true);
  EXPECT_EQ(off["offline"], true);
  EXPECT_EQ(off["items"].size(), 3u);
  EXPECT_EQ(f.mirror.asked_count("/assets/data/mods.json"), 1u);

  // As after a restart (nothing in memory): a stale file is read, the fetch fails, it is served offline.
  auto restart_with = [&](const std::string& text) {
    // Clearing the copy in memory makes the next load start from the file, as after a restart.
    f.ctl->catalog.memory.set(nullptr);
    test::write_file(f.ctl->catalog.cache_path, text);
    f.mirror.clear_asked();
  };
  // 1'800'001 ms old is past the limit, so a fetch is tried; it gets a 404 and the file's data is
  // served offline.
  restart_with(cache_text(fsutil::now_ms() - 1'800'001, "Old"));
  json::Value cached = f.call("catalogLoad");
  EXPECT_EQ(cached["offline"], true);
  EXPECT_EQ(cached["items"][0]["name"], "Old");
  // A fresh file is served without a request; once in memory the file is not read again.
  restart_with(cache_text(fsutil::now_ms() - 60'000, "Fresh"));
  EXPECT_EQ(f.call("catalogLoad")["items"][0]["name"], "Fresh");
  EXPECT_TRUE(f.mirror.asked().empty());
  // The file changes, but the copy already in memory is what is served.
  test::write_file(f.ctl->catalog.cache_path, cache_text(fsutil::now_ms(), "Other"));
  EXPECT_EQ(f.call("catalogLoad")["items"][0]["name"], "Fresh");
  // A cache dated in the future is not trusted as fresh.
  restart_with(cache_text(fsutil::now_ms() + 3'600'000, "Future"));
  EXPECT_EQ(f.call("catalogLoad")["offline"], true);
  EXPECT_EQ(f.mirror.asked_count("/assets/data/mods.json"), 1u);
}

TEST(CatalogLoad, EmptyCatalogAnswerAndViewFacts) {
  // Default Data gives empty lists, fetchedAt 0 and a null base, and the hero tally is empty.
  Data empty;
  EXPECT_EQ(
      json::Value::parse(catalog_answer_text(empty, false)),
      json::Value::parse(
          R"({"items":[],"cats":[],"recent":[],"fetchedAt":0,"base":null,"ok":true,"offline":false,"heroes":[]})"));
}

}  // namespace

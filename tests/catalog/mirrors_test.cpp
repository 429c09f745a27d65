/*
 * Checks how the catalog orders its mirrors, builds asset URLs and races mirrors for the index.
 * The first test calls the helpers directly and holds ZELV_CATALOG_BASE per block through
 * test::ScopedEnv. The later tests start loopback test::Mirror servers or a CatalogFixture. They
 * check which base wins, what error text comes back, and that a failed fetch writes no cache and
 * leaves the preferred mirror unset.
 */
#include <gtest/gtest.h>

#include "catalog_fixture.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/catalog/catalog_mirrors.hpp"
#include "controller/library/mod_items.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

// A minimal index that passes the shape check used below, since modsData is an object. The winning
// document is recognised by the name Tree.
const std::string kMirrorIndex = R"({"modsData":{"trees":[{"name":"Tree","file":"t.vpk"}]}})";

TEST(CatalogMirrors, ListOrderPreferredMirrorAndOverride) {
  // The override is cleared first because, once set, it replaces the whole mirror list, as the end
  // of this test shows.
  test::ScopedEnv none("ZELV_CATALOG_BASE", std::nullopt);
  const auto json = json_mirror_list();
  // There are six JSON mirrors but only five file mirrors. The extra one is the pages base at
  // json[0], which the file-list check further down relies on.
  ASSERT_EQ(json.size(), 6u);
  ASSERT_EQ(file_mirror_list().size(), 5u);
  struct Case {
    std::optional<std::string> preferred;
    std::vector<std::size_t> order;
  };
  // Each case gives the expected order as indexes into json. A known preferred mirror moves to the
  // front and the rest keep their order, so json[3] gives 3,0,1,2,4,5. The first mirror or an
  // unknown URL leaves the list as it was.
  for (const Case& c : std::vector<Case>{{std::nullopt, {0, 1, 2, 3, 4, 5}},
                                         {json[3], {3, 0, 1, 2, 4, 5}},
                                         {json[0], {0, 1, 2, 3, 4, 5}},
                                         {std::string("http://old-override"), {0, 1, 2, 3, 4, 5}}}) {
    std::vector<std::string> want;
    for (auto i : c.order) want.push_back(json[i]);
    EXPECT_EQ(prefer_mirror(json, c.preferred), want) << c.preferred.value_or("none");
  }
  // The pages base is not a file mirror: the file list keeps its order.
  EXPECT_EQ(prefer_mirror(file_mirror_list(), json[0]), file_mirror_list());

  // The data hub base needs a download query appended, while the raw file base takes nothing.
  EXPECT_EQ(mirror_suffix(kDataHubBase), "?download=true");
  EXPECT_EQ(mirror_suffix(kRawFileBase), "");
  // With no preferred mirror or an empty one, assets come from the pages base. A preferred data
  // hub base maps to the raw file base, and another site mirror is used as given.
  EXPECT_EQ(catalog_asset_base(std::nullopt), kPagesBase);
  EXPECT_EQ(catalog_asset_base(std::string()), kPagesBase);
  EXPECT_EQ(catalog_asset_base(std::string(kDataHubBase)), kRawFileBase);
  EXPECT_EQ(catalog_asset_base(std::string(kSiteMirror2)), kSiteMirror2);
  // A non-string value yields nothing, while an empty string is kept as an empty string.
  EXPECT_FALSE(value_as_string(5));
  EXPECT_EQ(value_as_string(""), "");
  // Spaces and slashes are percent-encoded but parentheses stay. Non-ASCII text is escaped byte by
  // byte in UTF-8, so é becomes two escapes.
  EXPECT_EQ(encode_uri_component("Tree pack (new)/a.zip"), "Tree%20pack%20(new)%2Fa.zip");
  EXPECT_EQ(encode_uri_component("é"), "%C3%A9");

  {
    test::ScopedEnv empty("ZELV_CATALOG_BASE", "");
    EXPECT_FALSE(catalog_base_override()) << "an empty override counts as unset";
  }
  // Once the override is set it is the only mirror, whatever the preferred one is. It is also the
  // asset base for any site mirror.
  test::ScopedEnv set("ZELV_CATALOG_BASE", "http://127.0.0.1:1/x/");
  CatalogState state;
  state.preferred_mirror.set(json[2]);
  EXPECT_EQ(mirrors_for(state, json_mirror_list()), std::vector<std::string>{"http://127.0.0.1:1/x/"});
  EXPECT_EQ(catalog_asset_base(std::string(kSiteMirror1)), "http://127.0.0.1:1/x/");
}

// The first mirror fails in one of five ways: an HTTP error, a non-object body, an object without
// modsData, a non-object modsData, or non-JSON text. Each time, the second mirror's document must
// win.
TEST(CatalogMirrors, FirstGoodDocumentWinsAndBecomesPreferred) {
  struct Case {
    const char* name;
    test::Route first;  // what the first mirror answers
  };
  const std::vector<Case> cases{
      {"not found", {404, "", "text/plain"}},     {"an array", {200, "[]"}},
      {"an empty object", {200, "{}"}},           {"modsData not an object", {200, R"({"modsData":[]})"}},
      {"not JSON", {200, "<html>", "text/html"}},
  };
  for (const Case& c : cases) {
    test::Mirror bad, good;
    bad.set("/assets/data/mods.json", c.first);
    good.set("/assets/data/mods.json", kMirrorIndex);
    CatalogState state;
    // The check returns a reason text for a wrong shape and nullopt for an acceptable one. A text
    // makes that mirror's answer a failure.
    const DocumentCheck check = [](const json::Value& doc) -> std::optional<std::string> {
      if (!doc.is_object() || !doc.contains("modsData") || !doc["modsData"].is_object()) return "wrong shape";
      return std::nullopt;
    };
    auto win =
        race_mirrors(state, {bad.base(), good.base()}, "assets/data/mods.json", check, std::chrono::milliseconds(30));
    ASSERT_TRUE(win) << c.name << ": " << win.error();
    EXPECT_EQ(win->base, good.base()) << c.name;
    EXPECT_EQ(win->document["modsData"]["trees"][0]["name"], "Tree");
    // The winning base is stored as the preferred mirror, which puts it first in later orderings.
    EXPECT_EQ(state.preferred_mirror.get(), good.base()) << c.name;
  }
}

// With a single mirror answering an array, the error carries that mirror's failure text. After the
// file is removed, catalogLoad reports HTTP 404. Neither failed load leaves a cache file, a cached
// catalog or a background job.
TEST(CatalogMirrors, AllFailingGivesTheLastErrorAndWritesNothing) {
  test::CatalogFixture f;
  f.mirror.set("/assets/data/mods.json", "[]");
  auto got = fetch_catalog_json(f.ctl->catalog, "assets/data/mods.json");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Каталог недоступен: зеркало ответило не каталогом");
  EXPECT_FALSE(f.ctl->catalog.preferred_mirror.get()) << "a failed race keeps the preferred mirror";

  f.mirror.remove("/assets/data/mods.json");
  EXPECT_EQ(f.call("catalogLoad"), (json::Value{{"ok", false}, {"error", "Каталог недоступен: HTTP 404"}}));
  EXPECT_FALSE(std::filesystem::exists(f.ctl->catalog.cache_path));
  EXPECT_FALSE(cached_catalog(f.ctl->catalog));
  EXPECT_EQ(f.ctl->jobs().size(), 0u) << "no linking thread after a failed load";

  // Nothing listens: a connection failure's text.
  test::ScopedEnv dead("ZELV_CATALOG_BASE", "http://127.0.0.1:" + std::to_string(test::closed_port()));
  auto none = fetch_catalog_json(f.ctl->catalog, "assets/data/mods.json");
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("Каталог недоступен: ")) << none.error();
  EXPECT_NE(none.error(), "Каталог недоступен: ");
}

}  // namespace

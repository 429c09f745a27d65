/*
 * Tests how library mods are linked to catalog entries and given preview pictures. search_key
 * turns a name into a matching key. link_catalog_previews matches each mod to an entry first by
 * content checksum, then by the search key of its name, and stores the matched key in catalogKey.
 * It then downloads that entry's first still-image preview into the mod's folder and sets
 * previewTried, so later passes skip the mod. A last case trashes the mod while its picture is
 * being served.
 */
#include <gtest/gtest.h>

#include "catalog_fixture.hpp"
#include "controller/catalog/catalog_install.hpp"
#include "controller/catalog/catalog_links.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "core/library/trash.hpp"
#include "core/util/digest.hpp"
#include "importer/import_support.hpp"
#include "support/temp_dir.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

using test::kPng;

// Upper case folds to lower and punctuation and spaces vanish. Ё survives as ё, while Ї and і are
// dropped. Text with nothing left gives an empty key.
TEST(CatalogLinks, SearchKey) {
  struct Case {
    const char* text;
    const char* key;
  };
  for (const Case& c : std::vector<Case>{{"Tree Pack!", "treepack"},
                                         {"tree-pack", "treepack"},
                                         {"Ёлка №1", "ёлка1"},
                                         {"ЁЛКА", "ёлка"},
                                         {"Їжак і", "жак"},
                                         {"!!!", ""}})
    EXPECT_EQ(search_key(c.text), c.key) << c.text;
}

TEST(CatalogLinks, ContentThenNameAndPreviewsTriedOnce) {
  test::CatalogFixture f;
  test::TempDir src;
  // These bytes match the sum published for three catalog keys below, so "Renamed" can only link
  // by content.
  const std::string same = test::single_vpk({"models/same.vmdl"}, "same");
  test::write_file(src / "Renamed.vpk", same);
  test::write_file(src / "Tree_Pack!.vpk", test::single_vpk({"models/t.vmdl"}, "t"));
  test::write_file(src / "!!!.vpk", test::single_vpk({"models/p.vmdl"}, "p"));
  test::write_file(src / "Bad_Pic.vpk", test::single_vpk({"models/b.vmdl"}, "b"));
  test::write_file(src / "Big_Pic.vpk", test::single_vpk({"models/g.vmdl"}, "g"));
  test::write_file(src / "Kept.vpk", test::single_vpk({"models/k.vmdl"}, "k"));
  json::Value paths = json::Value::array();
  for (auto n : {"Renamed.vpk", "Tree_Pack!.vpk", "!!!.vpk", "Bad_Pic.vpk", "Big_Pic.vpk", "Kept.vpk"})
    paths.push_back((src / n).string());
  f.call("importPaths", json::Value::array({paths}));
  std::map<std::string, std::string> ids;  // name -> id
  for (auto& [id, m] : f.state().mods) ids[m.name] = id;
  ASSERT_EQ(ids.size(), 6u);
  {
    auto st = f.ctl->lock_state();
    // A key that names nothing in the catalog; linking must leave it as it is.
    library::mod_by_id_mut(st->library, ids["Kept"])->catalogKey = "mine/k.zip";
  }

  f.mirror.set("/assets/data/mods.json", R"({"modsData":{"trees":[
      {"name":"Original","file":"o.vpk","preview":"o.png"},
      {"name":"Later same","file":"dir/O2.VPK"},
      {"name":"tree-pack","styles":[{"file":"v.zip","preview":"v.mp4"},{"file":"w.zip","preview":"w.png"}]},
      {"name":"???","file":"q.zip","preview":"q.png"},
      {"name":"Bad Pic","file":"b.zip","preview":"b.png"},
      {"name":"Big Pic","file":"g.zip","preview":"g.png"},
      {"name":"Kept","file":"k.zip","preview":"k.png"}]}})");
  const std::string sum = util::sha256_hex(same);
  // o.vpk and dir/O2.VPK share a sum; the test expects the later one, dir/O2.VPK.
  f.mirror.set("/assets/data/mod-hashes.json",
               json::Value{{"trees/o.vpk", sum}, {"trees/dir/O2.VPK", sum}, {"trees/v.zip", sum}}.dump());
  f.mirror.set("/assets/previews/trees/w.png", test::Route{200, kPng, "image/png"});
  // Declared as image/png but not a picture; the expected result shows the declared type alone
  // does not make it one.
  f.mirror.set("/assets/previews/trees/b.png", test::Route{200, "<html>not a picture</html>", "image/png"});
  // Larger than kMaxPreviewSize by the length of kPng, so this picture is over the limit.
  f.mirror.set("/assets/previews/trees/g.png", test::Route{200, kPng + std::string(kMaxPreviewSize, 'x'), "image/png"});
  f.mirror.set("/assets/previews/trees/k.png", test::Route{200, kPng, "image/png"});
  ASSERT_TRUE(load_catalog(f.ctl->catalog, false));
  // One pass does both the linking and the preview downloads before it returns.
  link_catalog_previews(*f.ctl);

  const auto s = f.state();
  auto mod = [&](const std::string& name) { return *s.mods.find(ids[name]); };
  EXPECT_EQ(mod("Renamed").catalogKey, "trees/dir/O2.VPK") << "by content; the later of equal checksums";
  EXPECT_EQ(mod("Tree Pack!").catalogKey, "trees/v.zip") << "by name: the entry's first variant";
  EXPECT_FALSE(mod("!!!").catalogKey) << "an empty key never links";
  EXPECT_EQ(mod("Kept").catalogKey, "mine/k.zip");

  EXPECT_EQ(mod("Tree Pack!").preview, "preview.png") << "the first still image, after a video";
  EXPECT_EQ(test::read_file(f.ctl->library_dir / ids["Tree Pack!"] / "preview.png"), kPng);
  EXPECT_FALSE(mod("Renamed").preview) << "its linked entry has no picture";
  EXPECT_FALSE(mod("Bad Pic").preview) << "not an image";
  EXPECT_FALSE(mod("Big Pic").preview) << "too large";
  EXPECT_EQ(mod("Kept").preview, "preview.png") << "its own key names nothing in the catalog; its name does";
  // Every mod is marked tried, including those whose preview failed or that have none.
  for (auto& [id, m] : s.mods) EXPECT_TRUE(m.previewTried) << m.name;
  for (auto& name : test::mod_folders(f.ctl->catalog.downloads_dir)) ADD_FAILURE() << "left in downloads: " << name;

  // Tried once in a mod's life: a second pass asks for nothing.
  f.mirror.clear_asked();
  // A second pass requests nothing from the mirror, as shown by the empty log.
  link_catalog_previews(*f.ctl);
  EXPECT_TRUE(f.mirror.asked().empty());
}

TEST(CatalogLinks, ModGoneWhilePreviewDownloadsGetsNothing) {
  test::CatalogFixture f;
  test::TempDir src;
  test::write_file(src / "Gone.vpk", test::single_vpk({"models/x.vmdl"}, "x"));
  f.call("importPaths", json::Value::array({json::Value::array({(src / "Gone.vpk").string()})}));
  const std::string id = f.state().order.at(0);
  f.mirror.set("/assets/data/mods.json",
               R"({"modsData":{"trees":[{"name":"Gone","file":"g.zip","preview":"g.png"}]}})");
  // The hook runs on the server thread while the pass waits for this picture, and trashes the mod
  // before the bytes are sent.
  f.mirror.set("/assets/previews/trees/g.png", test::Route{200, kPng, "image/png", [&](test::HttpServer&) {
                                                             auto action = f.ctl->lock_action();
                                                             auto st = f.ctl->lock_state();
                                                             (void)library::trash_mod(st->library, id);
                                                           }});
  ASSERT_TRUE(load_catalog(f.ctl->catalog, false));
  link_catalog_previews(*f.ctl);
  EXPECT_TRUE(f.state().mods.empty());
  // The picture is not written into the removed mod's folder.
  EXPECT_FALSE(std::filesystem::exists(f.ctl->library_dir / id / "preview.png"));
  for (auto& name : test::mod_folders(f.ctl->catalog.downloads_dir)) ADD_FAILURE() << "left in downloads: " << name;
}

}  // namespace

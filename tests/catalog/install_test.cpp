/*
 * Tests catalogInstall and updateMod against the loopback mirror. InstallFixture publishes three
 * packages, their checksums, one preview picture and an index, then loads the catalog so keys such
 * as "heroes/Cool Hat.vpk" resolve to downloads. The cases cover: the installed record with its
 * source and saved preview, a repeated install of the same content, checksum failure, an unknown
 * key, cancelling a stalled download, an update that replaces the mod under a new id while keeping
 * its place and profiles, and the pure naming helpers.
 */
#include <gtest/gtest.h>

#include <future>

#include "catalog_fixture.hpp"
#include "controller/catalog/catalog_install.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/runtime/tasks.hpp"
#include "controller/wiring/view.hpp"
#include "core/util/digest.hpp"
#include "importer/import_support.hpp"
#include "support/temp_dir.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

using test::kPng;

// The cast to unsigned char avoids passing a negative char to toupper. The sums are published in
// upper case, and the first test shows that install still matches them.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A catalog with three hero mods, each a single package; `rev` is the third entry's revision and
// `third` its package's content tag.
struct InstallFixture : test::CatalogFixture {
  // Rebuilt on every publish, so the third package's bytes follow the `third` argument.
  std::map<std::string, std::string> files;  // file name -> bytes

  // Each call resets every route and reloads the catalog, so a later publish with a new rev and
  // tag replaces the earlier one. With right_sums false, every sum is 64 zeros, and the second
  // test shows such a download is refused.
  void publish(const std::string& rev = "r1", const std::string& third = "c", bool right_sums = true) {
    files = {{"Cool Hat.vpk", test::single_vpk({"models/heroes/axe/hat.vmdl"}, "a")},
             {"b.vpk", test::single_vpk({"models/b.vmdl"}, "b")},
             {"c.vpk", test::single_vpk({"models/c.vmdl"}, third)}};
    json::Value hashes = json::Value::object();
    for (auto& [name, bytes] : files) {
      mirror.set("/assets/files/heroes/" + name, bytes);  // the server sees the path decoded
      // Sums are keyed by category and file name, which is the same form as the variant key passed
      // to install.
      hashes["heroes/" + name] = right_sums ? upper(util::sha256_hex(bytes)) : std::string(64, '0');
    }
    // Only the Cool Hat style has a picture. B has no preview, and C's preview is a video.
    mirror.set("/assets/previews/heroes/hat.png", test::Route{200, kPng, "image/png"});
    json::Value index = json::Value::parse(R"({"modsData":{"heroes":[
        {"name":"Cool Hat","styles":[{"label":"Red","file":"Cool Hat.vpk","preview":"hat.png"}],"meta":{"commit-sha":"h1"}},
        {"name":"B","file":"b.vpk"},
        {"name":"C","file":"c.vpk","preview":"c.webm"}]}})");
    // Set after parsing so each publish can give the third entry a different revision, which is
    // what makes C updatable in the third test.
    index["modsData"]["heroes"][2]["meta"] = {{"commit-sha", rev}};
    mirror.set("/assets/data/mods.json", index.dump());
    mirror.set("/assets/data/mod-hashes.json", hashes.dump());
    // The ASSERT returns only from publish, not from the calling test.
    auto loaded = load_catalog(ctl->catalog, true);
    ASSERT_TRUE(loaded) << loaded.error();
  }
  json::Value install(const std::string& key) { return call("catalogInstall", json::Value::array({key})); }
  // Returns an empty id when no mod has that name; callers assert that it is not empty.
  std::string id_named(const std::string& name) {
    for (auto& [id, m] : state().mods)
      if (m.name == name) return id;
    return {};
  }
};

TEST(CatalogInstall, ChecksumTestedImportedWithSourceAndPreview) {
  InstallFixture f;
  f.publish();
  // The call is synchronous, so the import is finished by the time state() reads it below.
  EXPECT_EQ(f.install("heroes/Cool Hat.vpk"), (json::Value{{"ok", true}}));
  const auto s = f.state();
  ASSERT_EQ(s.mods.size(), 1u);
  const library::ModRec& mod = s.mods.begin()->second;
  // A labelled style is named "item (label)", and its rev comes from the entry's commit-sha meta.
  EXPECT_EQ(mod.name, "Cool Hat (Red)");
  EXPECT_EQ(mod.category, "heroes");
  EXPECT_EQ(mod.categorySource, "catalog");
  ASSERT_TRUE(mod.source);
  EXPECT_EQ(mod.source->type, "catalog");
  EXPECT_EQ(mod.source->key, "heroes/Cool Hat.vpk");
  EXPECT_EQ(mod.source->rev, "h1");
  EXPECT_EQ(mod.preview, "preview.png");
  EXPECT_EQ(test::read_file(f.ctl->library_dir / mod.id / "preview.png"), kPng);
  EXPECT_EQ(f.toasts("success"), std::vector<json::Value>{"«Cool Hat (Red)» установлен"});
  EXPECT_EQ(f.host->notifications(),
            (std::vector<std::pair<std::string, std::string>>{{"Мод установлен", "Cool Hat (Red)"}}));
  EXPECT_TRUE(test::mod_folders(f.ctl->catalog.downloads_dir).empty()) << "the download is deleted";
  EXPECT_FALSE(f.ctl->in_use.touches(f.ctl->catalog.downloads_dir));
  EXPECT_TRUE(f.ctl->tasks.get().empty());
  bool keyed = false;
  // Every tasks payload is searched, because the task list is already empty once the install ends.
  for (auto& list : f.host->payloads("tasks"))
    for (auto& t : list) keyed |= t.value("key", "") == "heroes/Cool Hat.vpk";
  EXPECT_TRUE(keyed) << "the task carries the variant key";

  // The same content again: nothing added, no success toast, still ok.
  f.host->clear();
  // The same content installed again counts as success, but only an info toast reports it.
  EXPECT_EQ(f.install("heroes/Cool Hat.vpk"), (json::Value{{"ok", true}}));
  EXPECT_TRUE(f.toasts("success").empty());
  EXPECT_EQ(f.toasts("info"), std::vector<json::Value>{"Уже есть в списке: Cool Hat (Red)"});
}

TEST(CatalogInstall, WrongChecksumUnknownKeyAndCancelLeaveNothing) {
  InstallFixture f;
  f.publish("r1", "c", /*right_sums=*/false);
  const std::string bad = "Файл скачался с ошибкой (контрольная сумма не совпала)";
  // The answer carries the bare error text; the toast puts the item's name in front of it.
  EXPECT_EQ(f.install("heroes/b.vpk"), (json::Value{{"ok", false}, {"error", bad}}));
  EXPECT_EQ(f.toasts("error"), std::vector<json::Value>{"B: " + bad});
  EXPECT_TRUE(f.state().mods.empty());
  EXPECT_TRUE(test::mod_folders(f.ctl->library_dir).empty());
  EXPECT_TRUE(test::mod_folders(f.ctl->catalog.downloads_dir).empty());

  f.host->clear();
  // An unknown key gives an answer with no error field and never creates a task.
  EXPECT_EQ(f.install("heroes/none.vpk"), (json::Value{{"ok", false}}));
  EXPECT_EQ(f.toasts("error"), std::vector<json::Value>{"Мод не найден в каталоге"});
  EXPECT_EQ(f.host->count("tasks"), 0u);

  // Cancelled while the mirror holds the answer back.
  f.host->clear();
  // stall() holds this request inside the server until release(), leaving the install in the
  // middle of its download.
  f.mirror.set("/assets/files/heroes/b.vpk",
               test::Route{200, "x", "application/octet-stream", [](test::HttpServer& s) { s.stall(); }});
  // Run on another thread, because the call blocks until the download ends.
  auto pending = std::async(std::launch::async, [&] { return f.install("heroes/b.vpk"); });
  // Waiting for the stall ensures the download has started and its task exists before it is
  // cancelled.
  ASSERT_TRUE(f.mirror.server().wait_stalls(1));
  const auto tasks = f.ctl->tasks.get();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_TRUE(f.ctl->in_use.touches(f.ctl->catalog.downloads_dir)) << "the download is marked in use";
  ASSERT_TRUE(cancel_task(*f.ctl, tasks[0].id));
  // The cancelled answer arrives while the mirror still holds the request, so cancelling does not
  // wait for the stalled transfer.
  EXPECT_EQ(pending.get(), (json::Value{{"ok", false}, {"error", "Загрузка отменена"}}));
  // Lets the held handler finish.
  f.mirror.server().release();
  // A cancel shows no error toast.
  EXPECT_TRUE(f.toasts("error").empty());
  EXPECT_TRUE(f.ctl->tasks.get().empty());
  EXPECT_FALSE(f.ctl->in_use.touches(f.ctl->catalog.downloads_dir));
  EXPECT_TRUE(test::mod_folders(f.ctl->catalog.downloads_dir).empty());
}

TEST(CatalogInstall, UpdateKeepsPlaceProfilesAndLinksTheOldId) {
  InstallFixture f;
  f.publish("r1", "c");
  for (auto key : {"heroes/Cool Hat.vpk", "heroes/b.vpk", "heroes/c.vpk"}) ASSERT_EQ(f.install(key)["ok"], true) << key;
  const std::string old_id = f.id_named("C");
  ASSERT_FALSE(old_id.empty());
  EXPECT_FALSE(f.state().mods.find(old_id)->preview) << "a video preview gives no picture";
  {
    // The scope ends the state lock before f.state() locks again below.
    auto st = f.ctl->lock_state();
    auto& state = st->library.state;
    // The copy goes in at index 1 and enables only the first mod in order, so profiles[1] below is
    // this profile.
    library::Profile other = state.profiles[0];
    other.id = "other";
    other.name = "Other";
    other.builtin = false;
    other.enabled = {state.order[0]};
    state.profiles.insert(state.profiles.begin() + 1, other);
  }
  const auto before = f.state();
  // C's index in the order, which the replacement must take.
  const auto pos = std::find(before.order.begin(), before.order.end(), old_id) - before.order.begin();
  auto updatable = [&](const std::string& id) {
    const json::Value view = build_view(*f.ctl);
    for (auto& m : view["mods"])
      if (m["id"] == id) return m["updatable"].get<bool>();
    return false;
  };
  EXPECT_FALSE(updatable(old_id));

  // A new revision and new bytes for C, which makes the installed C updatable.
  f.publish("r2", "c2");
  EXPECT_TRUE(updatable(old_id));
  f.host->clear();
  EXPECT_EQ(f.call("updateMod", json::Value::array({old_id})), (json::Value{{"ok", true}}));
  const auto after = f.state();
  const std::string new_id = f.id_named("C");
  // The update imports the new content under a new id and maps the old id to it in aliases.
  ASSERT_NE(new_id, old_id);
  EXPECT_EQ(after.order.size(), before.order.size());
  EXPECT_EQ(after.order[pos], new_id);
  EXPECT_NE(std::find(after.profiles[0].enabled.begin(), after.profiles[0].enabled.end(), new_id),
            after.profiles[0].enabled.end());
  // The second profile's enabled list is left exactly as it was.
  EXPECT_EQ(after.profiles[1].enabled, before.profiles[1].enabled);
  EXPECT_EQ(after.aliases.at(old_id), new_id);
  const library::ModRec& mod = *after.mods.find(new_id);
  EXPECT_EQ(mod.addedAt, before.mods.find(old_id)->addedAt);
  EXPECT_TRUE(mod.updatedAt);
  EXPECT_EQ(mod.source->rev, "r2");
  EXPECT_FALSE(updatable(new_id));
  EXPECT_EQ(f.toasts("success"), std::vector<json::Value>{"«C» обновлён"});

  // Not a catalog mod, or no such mod: {ok: false} and no toast.
  f.host->clear();
  // An id that names no mod gives {ok: false} with no error field.
  EXPECT_EQ(f.call("updateMod", json::Value::array({"nope"})), (json::Value{{"ok", false}}));
  EXPECT_TRUE(f.host->payloads("toast").empty());
}

TEST(CatalogInstall, NamesAndPreviewFileNames) {
  Item item;
  item.name = "Tree";
  Variant v;
  v.file = "pack/Rock.VPK";
  EXPECT_EQ(install_name(item, v), "Tree");
  v.label = "Blue";
  EXPECT_EQ(install_name(item, v), "Tree (Blue)");
  // The download name keeps the file's extension and its case. A file with no extension gets
  // ".zip".
  EXPECT_TRUE(catalog_download_name(v).ends_with(".VPK"));
  v.file = "noext";
  EXPECT_TRUE(catalog_download_name(v).ends_with(".zip"));
  struct Case {
    const char* url;
    std::optional<std::string> name;
  };
  // Only still-image extensions give a name, with their case kept. A query string or a video
  // extension gives none.
  for (const Case& c : std::vector<Case>{{"https://x/p.PNG", "preview.PNG"},
                                         {"https://x/p.jpeg", "preview.jpeg"},
                                         {"https://x/p.webp", "preview.webp"},
                                         {"https://x/p.png?v=2", std::nullopt},
                                         {"https://x/p.webm", std::nullopt}})
    EXPECT_EQ(preview_file_name(c.url), c.name) << c.url;
}

}  // namespace

// The background maker taking its template from the community catalog: candidates in their order,
// the download capped, reported to the make's task and cancellable, nothing left behind.
#include <gtest/gtest.h>

#include <future>

#include "catalog_fixture.hpp"
#include "controller/tools/background.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/util/digest.hpp"
#include "core/vpk/archive.hpp"
#include "importer/import_support.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A clip whose bytes are checked verbatim inside the made package.
const std::string kWebm = std::string("\x1A\x45\xDF\xA3", 4) + "clip bytes";
// The error that is answered, and toasted, when no candidate yields a template.
const std::string kNoTemplate = "Не нашёл шаблон фона: нужен интернет, чтобы один раз скачать фон из каталога";

// A background package: its files and, when `works`, the clip it plays.
std::string background_vpk(const std::string& tag, bool works) {
  test::VpkBuilder b;
  b.add("panorama/layout/" + tag + ".xml", "layout of " + tag);
  b.add("materials/" + tag + ".vmat_c", "material of " + tag);
  // Only a package holding zxc/zxc.webm can serve as a template; the made package carries the
  // user's clip under that path instead of this one.
  if (works) b.add("zxc/zxc.webm", "old clip");
  return b.dir_bytes();
}

struct Background {
  std::string name;
  std::string file;
  bool works = true;
  std::uint64_t declared = 0;  // not 0: announced that large instead of served
};

struct CatalogMakerFixture : test::CatalogFixture {
  fs::path clip = dir.path() / "incoming.webm";

  CatalogMakerFixture() { test::write_file(clip, kWebm); }

  // Publishes a catalog index with the given backgrounds and one hero entry, plus a hash for every
  // served package; packages that are only announced get neither a hash nor a body.
  void publish(const std::vector<Background>& backgrounds) {
    json::Value list = json::Value::array();
    json::Value hashes = json::Value::object();
    for (const auto& b : backgrounds) {
      list.push_back(json::Value{{"name", b.name}, {"file", b.file}});
      if (b.declared) {
        test::Route r{200, {}, "application/octet-stream"};
        r.declared = b.declared;
        mirror.set("/assets/files/backgrounds/" + b.file, r);
        continue;
      }
      const std::string bytes = background_vpk(b.file, b.works);
      mirror.set("/assets/files/backgrounds/" + b.file, bytes);
      hashes["backgrounds/" + b.file] = util::sha256_hex(bytes);
    }
    json::Value index{{"modsData", json::Value{{"backgrounds", list}, {"heroes", json::Value::array()}}}};
    index["modsData"]["heroes"].push_back(json::Value{{"name", "Hat"}, {"file", "hat.vpk"}});
    mirror.set("/assets/data/mods.json", index.dump());
    mirror.set("/assets/data/mod-hashes.json", hashes.dump());
  }
  json::Value make() { return create_background_task(*ctl, clip, "clip.webm"); }
  // The package files asked of the mirror, in order.
  Strings downloads() {
    Strings out;
    for (const auto& p : mirror.asked())
      if (p.starts_with("/assets/files/")) out.push_back(p.substr(std::string("/assets/files/backgrounds/").size()));
    return out;
  }
  std::optional<library::ModRec> made() {
    // The made mod is the one whose source type is custom-bg.
    for (const auto& [id, m] : state().mods)
      if (m.source && m.source->type == "custom-bg") return m;
    return std::nullopt;
  }
  Strings left_in(const fs::path& folder) { return test::mod_folders(folder); }
  // Nothing of the catalog step stays: no scratch library, no download, no task.
  void expect_clean() {
    EXPECT_FALSE(fs::exists(ctl->data_dir / ".bg-tmp"));
    EXPECT_EQ(left_in(ctl->catalog.downloads_dir), Strings{});
    EXPECT_FALSE(ctl->in_use.touches(ctl->data_dir / ".bg-tmp"));
    EXPECT_FALSE(ctl->in_use.touches(ctl->catalog.downloads_dir));
    EXPECT_TRUE(ctl->tasks.get().empty());
  }
};

TEST(CatalogBackground, TheTemplateComesFromTheCatalog) {
  CatalogMakerFixture f;
  // The preferred names come first; a package without the clip is passed over.
  f.publish({{"Plain", "plain.vpk"}, {"Sunny cloudy day", "cloudy.vpk", false}, {"FIELD GRASS", "grass.vpk"}});
  EXPECT_EQ(f.make(), (json::Value{{"ok", true}}));
  EXPECT_EQ(f.downloads(), (Strings{"cloudy.vpk", "grass.vpk"}));
  // The stored template lists the package's files other than the clip.
  EXPECT_EQ(test::read_file(f.ctl->data_dir / "bg-template" / "template.json"),
            R"(["panorama/layout/grass.vpk.xml","materials/grass.vpk.vmat_c"])");
  const std::optional<library::ModRec> mod = f.made();
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->name, "Мой фон: clip");
  EXPECT_EQ(mod->category, "backgrounds");
  // The library's copy opens with the program's reader: the catalog template and the user's clip.
  ASSERT_EQ(mod->units.size(), 1u);
  auto archive = vpk::open_archive(f.ctl->library_dir / mod->id / mod->units[0].dir);
  ASSERT_TRUE(archive.has_value());
  std::map<std::string, std::string> entries;
  for (const auto& e : archive->entries) entries[std::string(e.path)] = vpk::read_entry(*archive, e).value();
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"materials/grass.vpk.vmat_c", "material of grass.vpk"},
                                                         {"panorama/layout/grass.vpk.xml", "layout of grass.vpk"},
                                                         {"zxc/zxc.webm", kWebm}}));
  // Only the made mod is in the library; the candidates stayed in the scratch library.
  EXPECT_EQ(f.state().mods.size(), 1u);
  // The download was shown on the make's task.
  bool shown = false;
  // Any tasks payload that carried this title counts as shown.
  for (const auto& list : f.host->payloads("tasks"))
    for (const auto& t : list) shown |= t["title"] == "Скачиваю шаблон фона «FIELD GRASS»";
  EXPECT_TRUE(shown);
  f.expect_clean();

  // The next make reads bg-template and asks the catalog nothing.
  f.mirror.clear_asked();
  test::write_file(f.clip, kWebm + " second");
  EXPECT_EQ(f.make(), (json::Value{{"ok", true}}));
  EXPECT_EQ(f.downloads(), Strings{});
}

TEST(CatalogBackground, CandidatesThatGiveNoTemplate) {
  struct Case {
    const char* name;
    std::vector<Background> backgrounds;
    Strings asked;
    std::string error;
    bool made;
  };
  // Each case runs on a fresh fixture; `asked` is the expected order of downloads.
  const Case cases[] = {
      {"at most five are downloaded",
       {{"A", "a.vpk", false},
        {"B", "b.vpk", false},
        {"C", "c.vpk", false},
        {"D", "d.vpk", false},
        {"E", "e.vpk", false},
        {"F", "f.vpk"}},
       {"a.vpk", "b.vpk", "c.vpk", "d.vpk", "e.vpk"},
       kNoTemplate,
       false},
      {"one above the size cap is refused, the next is taken",
       {{"Huge", "huge.vpk", true, kMaxCandidateDownload + 1}, {"Small", "small.vpk"}},
       {"huge.vpk", "small.vpk"},
       "",
       true},
      {"no background in the catalog", {}, {}, kNoTemplate, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogMakerFixture f;
    f.publish(c.backgrounds);
    // A successful make answers only ok; a failed one answers with the error, which is also the
    // only error toast.
    const json::Value want = c.made ? json::Value{{"ok", true}} : json::Value{{"ok", false}, {"error", c.error}};
    EXPECT_EQ(f.make(), want);
    EXPECT_EQ(f.downloads(), c.asked);
    EXPECT_EQ(f.made().has_value(), c.made);
    EXPECT_EQ(f.toasts("error"), c.made ? std::vector<json::Value>{} : std::vector<json::Value>{c.error});
    f.expect_clean();
  }
}

TEST(CatalogBackground, ACatalogThatDoesNotLoadIsReported) {
  CatalogMakerFixture f;
  // Nothing is published, so the catalog index cannot load.
  const json::Value answer = f.make();
  EXPECT_EQ(answer["ok"], false);
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with("Каталог недоступен")) << answer.dump();
  f.expect_clean();
}

TEST(CatalogBackground, CancelledWhileDownloadingLeavesNothing) {
  CatalogMakerFixture f;
  f.publish({{"Cloudy", "cloudy.vpk"}, {"Other", "other.vpk"}});
  // The cloudy route stalls its response, so the cancel arrives in the middle of the download.
  f.mirror.set("/assets/files/backgrounds/cloudy.vpk",
               test::Route{200, background_vpk("cloudy.vpk", true), "application/octet-stream",
                           [](test::HttpServer& s) { s.stall(); }});
  auto pending = std::async(std::launch::async, [&] { return f.make(); });
  // The test waits until the server holds the request, so the download task is surely showing.
  ASSERT_TRUE(f.mirror.server().wait_stalls(1));
  const auto tasks = f.ctl->tasks.get();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].title, "Скачиваю шаблон фона «Cloudy»");
  // Cancelling the make's task ends the make with a cancel error.
  ASSERT_TRUE(cancel_task(*f.ctl, tasks[0].id));
  EXPECT_EQ(pending.get(), (json::Value{{"ok", false}, {"error", "Загрузка отменена"}}));
  // The stalled response is released only after the answer has come back.
  f.mirror.server().release();
  EXPECT_EQ(f.downloads(), Strings{"cloudy.vpk"}) << "no other candidate after a cancel";
  // A cancel is not reported as an error toast.
  EXPECT_TRUE(f.toasts("error").empty());
  EXPECT_FALSE(f.made());
  // No template is stored from a download that was cancelled.
  EXPECT_FALSE(fs::exists(f.ctl->data_dir / "bg-template"));
  f.expect_clean();
}

}  // namespace

/*
 * Tests the background maker, which turns a WebM clip into a background mod using a template of
 * files taken from an existing background package. It also tests the recorder, which records a
 * clip from a picture or a video. MakerFixture sets up a data folder with two library backgrounds
 * and a HUD mod, plus a loopback catalog that offers no background. The template can therefore
 * only come from the library or the kept bg-template folder. The tests cover the made mod's record
 * and package, its becoming the only enabled background, reuse and repair of the kept template,
 * refusals, concurrent makes and cancelling a recording.
 */
#include "controller/tools/background.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controller/game/sync.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/library/operations.hpp"
#include "core/vpk/archive.hpp"
#include "data_fixture.hpp"
#include "support/game_fixture.hpp"
#include "support/http_server.hpp"
#include "support/media_files.hpp"
#include "support/library_fixtures.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using test::kA, test::kB, test::kC;
// Starts with the same four bytes that the only-the-signature refusal case uses on its own,
// followed by text, which the maker accepts as a clip.
const std::string kWebm = std::string("\x1A\x45\xDF\xA3", 4) + "clip bytes";
// The refusal expected when neither the library nor the kept folder yields a template.
const std::string kNoTemplate = "Не нашёл шаблон фона: нужен интернет, чтобы один раз скачать фон из каталога";

TEST(BackgroundMaker, ModNames) {
  struct Case {
    const char* file;
    const char* name;
  };
  // The name is the file name without its last extension, cut to 40 characters, counted as
  // characters rather than bytes in the Cyrillic case. An extension like .mkv2 is removed, while
  // the Cyrillic one stays, and an empty stem becomes the word for video.
  const Case cases[] = {
      {"clip.MP4", "Мой фон: clip"},
      {"clip.mp4", "Мой фон: clip"},
      {".mp4", "Мой фон: видео"},
      {"", "Мой фон: видео"},
      {"trip.final.webm", "Мой фон: trip.final"},
      {"ролик.мп4", "Мой фон: ролик.мп4"},
      {"a-b c.mkv2", "Мой фон: a-b c"},
      {"0123456789012345678901234567890123456789abcdefghijklmnopqrst.webm",
       "Мой фон: 0123456789012345678901234567890123456789"},
      {"ёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёё", "Мой фон: ёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёё"},
  };
  for (const auto& c : cases) EXPECT_EQ(background_mod_name(c.file), c.name) << c.file;
}

TEST(BackgroundMaker, TemplatePaths) {
  struct Case {
    const char* path;
    bool ok;
  };
  // A template path must be relative and non-empty, use forward slashes, have no empty, . or ..
  // parts and no trailing slash. It may not be template.json itself, though a template.json deeper
  // down is allowed.
  const Case cases[] = {
      {"panorama/videos/bg.vjs_c", true},
      {"a", true},
      {"", false},
      {"../x", false},
      {"a/../b", false},
      {"a//b", false},
      {"/abs", false},
      {"a/./b", false},
      {"a\\b", false},
      {"template.json", false},
      {"x/template.json", true},
      {"a/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_template_path(c.path), c.ok) << c.path;
}

// A background mod's package: its other files and the clip it plays.
fs::path background_package(const fs::path& folder, const Strings& paths, bool with_clip = true) {
  // Writes a package named u0 in folder, holding the text data of <path> for each path. It adds
  // the old clip at zxc/zxc.webm unless with_clip is false, and the tests use the result as the
  // package path.
  test::VpkBuilder b;
  for (const auto& p : paths) b.add(p, "data of " + p);
  if (with_clip) b.add("zxc/zxc.webm", "old clip");
  return b.write(folder, "u0");
}

TEST(BackgroundMaker, TemplateFromAPackage) {
  test::TempDir dir;
  struct Case {
    const char* name;
    Strings paths;
    bool with_clip;
    bool found;
  };
  // A template needs the clip entry plus at least one other file. An entry leaving the folder
  // rejects the whole package. The template keeps the other entries in package order and leaves
  // out the clip.
  const Case cases[] = {
      {"a background", {"panorama/layout/bg.xml", "materials/bg.vmat_c"}, true, true},
      {"no clip", {"panorama/layout/bg.xml"}, false, false},
      {"only the clip", {}, true, false},
      {"an entry leaving the folder", {"../evil.txt", "panorama/layout/bg.xml"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / c.name;
    auto got = bg_template_from_vpk(background_package(folder, c.paths, c.with_clip));
    // The outer result reports a read failure, as with the missing package at the end. The inner
    // one reports whether a template was found.
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->has_value(), c.found);
    if (!c.found) continue;
    Strings paths;
    for (const auto& e : **got) paths.push_back(e.path);
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ((**got)[1].data, "data of materials/bg.vmat_c");
    // Kept and read back as it was.
    ASSERT_TRUE(write_bg_template(folder / "bg-template", **got));
    EXPECT_EQ(test::read_file(folder / "bg-template" / "template.json"),
              R"(["panorama/layout/bg.xml","materials/bg.vmat_c"])");
    EXPECT_EQ(read_bg_template(folder / "bg-template"), **got);
  }
  EXPECT_FALSE(bg_template_from_vpk(dir / "missing_dir.vpk").has_value());
}

TEST(BackgroundMaker, KeptTemplatesThatAreNotTaken) {
  test::TempDir dir;
  const fs::path folder = dir / "bg-template";
  test::write_file(folder / "a.txt", "a");
  test::write_file(dir / "outside.txt", "secret");
  // A kept list is refused if it leaves the folder, is empty, holds a non-string, is not an array,
  // or has bytes before the JSON. It is also refused if it names a missing file or names
  // template.json.
  const char* lists[] = {R"(["../outside.txt"])",   R"([])",
                         R"(["a.txt", 5])",         R"({"a": 1})",
                         "\xEF\xBB\xBF[\"a.txt\"]", R"(["a.txt", "missing.txt"])",
                         R"(["template.json"])"};
  for (const char* list : lists) {
    test::write_file(folder / "template.json", list);
    EXPECT_FALSE(read_bg_template(folder)) << list;
  }
  test::write_file(folder / "template.json", R"(["a.txt"])");
  EXPECT_EQ(read_bg_template(folder), (BgTemplate{{"a.txt", "a"}}));
}

// Members are built in declaration order. The server therefore exists before the override takes
// its URL, and the override is in place before the controller is built.
struct MakerFixture {
  // The catalog's mirror on the loopback, with no background: the catalog offers no template.
  test::HttpServer catalog{[](httplib::Server& s, test::HttpServer&) {
    s.Get("/assets/data/mods.json", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"({"modsData":{"heroes":[{"name":"Hat","file":"hat.vpk"}]}})", "application/json");
    });
    s.Get("/assets/data/mod-hashes.json",
          [](const httplib::Request&, httplib::Response& r) { r.set_content("{}", "application/json"); });
  }};
  test::ScopedEnv base{"ZELV_CATALOG_BASE", catalog.url("")};
  test::DataFolderController f;
  fs::path clip;

  // There are three stored mods: two backgrounds and a HUD. The clip written in this constructor
  // is the file that make() passes to the maker.
  MakerFixture()
      : f(test::state_with({test::store_mod(kA, "Plain", "backgrounds"), test::store_mod(kB, "Animated", "backgrounds"),
                            test::store_mod(kC, "HUD", "huds")})) {
    // A has no clip in its package, B is a working background and is on.
    background_package(f.dir.path() / "library" / kA, {"panorama/a.xml"}, false);
    background_package(f.dir.path() / "library" / kB, {"panorama/layout/bg.xml", "materials/bg.vmat_c"});
    library::set_enabled(f.ctl->lock_state()->library, kB, true).value();
    clip = f.dir.path() / "incoming.webm";
    test::write_file(clip, kWebm);
  }

  // The file name passed here feeds the made mod's name.
  json::Value make(const std::string& name = "clip.MP4") { return create_background_task(*f.ctl, clip, name); }
  // f.toasts() returns only toasts not yet read, which the reuse test relies on when it drains
  // them first.
  Strings toast_texts() {
    Strings out;
    for (const auto& t : f.toasts()) out.push_back(t["text"]);
    return out;
  }
  // Lists working packages left in downloads under the bg- prefix; every test expects none. A
  // missing downloads folder counts as empty through the error code.
  Strings packages_left() {
    Strings out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(f.dir.path() / "downloads", ec))
      if (e.path().filename().string().starts_with("bg-")) out.push_back(e.path().filename().string());
    return out;
  }
  // Returns the first mod in library order whose source type is custom-bg, or null if there is
  // none.
  const library::ModRec* made() {
    auto st = f.ctl->lock_state();
    for (const auto* m : library::ordered_mods(st->library))
      if (m->source && m->source->type == "custom-bg") return m;
    return nullptr;
  }
};

// The made mod is named from the clip and filed under backgrounds by the user, so the single-slot
// rule applies. It has no source key, is enabled, and switches B off.
TEST(BackgroundMaker, MakesTheModFromALibraryBackground) {
  MakerFixture x;
  EXPECT_EQ(x.make(), json::Value({{"ok", true}}));
  const library::ModRec* mod = x.made();
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->name, "Мой фон: clip");
  EXPECT_EQ(mod->category, "backgrounds");
  EXPECT_EQ(mod->categorySource, "user");
  EXPECT_EQ(mod->source->type, "custom-bg");
  EXPECT_FALSE(mod->source->key);
  {
    auto st = x.f.ctl->lock_state();
    EXPECT_TRUE(library::is_enabled(st->library, mod->id));
    EXPECT_FALSE(library::is_enabled(st->library, kB));  // one background at a time
  }
  // The library's copy is a package the program's reader opens, with the clip and the template.
  ASSERT_EQ(mod->units.size(), 1u);
  auto archive = vpk::open_archive(x.f.dir.path() / "library" / mod->id / mod->units[0].dir);
  ASSERT_TRUE(archive.has_value());
  Strings paths;
  for (const auto& e : archive->entries) paths.emplace_back(e.path);
  std::ranges::sort(paths);
  EXPECT_EQ(paths, (Strings{"materials/bg.vmat_c", "panorama/layout/bg.xml", "zxc/zxc.webm"}));
  for (const auto& e : archive->entries) {
    if (e.path == "zxc/zxc.webm") {
      EXPECT_EQ(vpk::read_entry(*archive, e).value(), kWebm);
    }
  }
  // The template taken from B is kept for later makes.
  EXPECT_EQ(test::read_file(x.f.dir.path() / "bg-template" / "template.json"),
            R"(["panorama/layout/bg.xml","materials/bg.vmat_c"])");
  const Strings toasts = x.toast_texts();
  EXPECT_EQ(toasts.back(), "«Мой фон: clip» добавлен и включён");
  EXPECT_TRUE(x.packages_left().empty());
  // At least two task payloads were sent, and no task remains once the make returns.
  EXPECT_TRUE(x.f.host->payloads("tasks").size() >= 2);
  EXPECT_TRUE(x.f.ctl->tasks.get().empty());
}

// A background whose category was only guessed is on (the single-slot rule passes such mods over),
// and the made mod would join the weakest end of the order: the game would go on playing the old
// clip. Every other background goes off, so the pak file the game takes the clip from is the made
// mod's; mods of other categories stay on.
TEST(BackgroundMaker, TheMadeBackgroundIsTheOneTheGamePlays) {
  test::ScopedEnv no_catalog{"ZELV_CATALOG_BASE", "http://127.0.0.1:9/"};  // the library has the template
  test::GameFixture g;
  // A is a background whose category was only guessed, and B is a HUD. Both are enabled in the
  // first profile, and the mount mode is gameinfo.
  library::State state = test::state_with(
      {test::store_mod(kA, "Old background", "backgrounds", "guess"), test::store_mod(kB, "HUD", "huds")});
  state.settings.mount = "gameinfo";
  state.profiles[0].enabled = {kA, kB};
  g.start(state);
  background_package(g.data() / "library" / kA, {"panorama/layout/bg.xml"});
  test::VpkBuilder hud;
  hud.add("panorama/layout/hud.xml", "hud");
  hud.write(g.data() / "library" / kB, "u0");
  const fs::path clip = g.data() / "incoming.webm";
  test::write_file(clip, kWebm);

  ASSERT_EQ(create_background_task(*g.ctl, clip, "clip.webm"), json::Value({{"ok", true}}));
  std::string made;
  {
    auto st = g.ctl->lock_state();
    for (const auto* m : library::ordered_mods(st->library))
      if (m->source && m->source->type == "custom-bg") made = m->id;
    ASSERT_FALSE(made.empty());
    // A is switched off, and the made mod is added after B in the enabled list.
    EXPECT_EQ(library::active_profile(st->library).enabled, (Strings{kB, made}));
  }
  const auto toasts = g.toasts();
  EXPECT_NE(std::find(toasts.begin(), toasts.end(),
                      test::toast("Выключен «Old background» — в этой категории работает только один мод", "info")),
            toasts.end());

  {
    auto action = g.ctl->lock_action();
    // The sync runs while the action lock taken in this block is held.
    ASSERT_TRUE(run_sync(*g.ctl, false, true));
  }
  // The pak files of the mount folder from the strongest on: the first holding the clip plays it.
  std::optional<std::string> played;
  // Slots from pak02 upward are tried in order, and missing ones are skipped. The first package
  // holding the clip sets played, which ends the loop.
  for (int slot = 2; slot < 100 && !played; ++slot) {
    const fs::path pak = g.game() / "dota_123" / fmt::format("pak{:02}_dir.vpk", slot);
    if (!fs::exists(pak)) continue;
    auto archive = vpk::open_archive(pak);
    ASSERT_TRUE(archive.has_value()) << pak;
    for (const auto& e : archive->entries)
      if (e.path == "zxc/zxc.webm") played = vpk::read_entry(*archive, e).value();
  }
  EXPECT_EQ(played, kWebm);
}

// After the first make, B's library copy is removed, so the second make must use bg-template. A
// third make with the same clip is then treated as a duplicate.
TEST(BackgroundMaker, TheKeptTemplateServesTheNextMake) {
  MakerFixture x;
  ASSERT_EQ(x.make(), json::Value({{"ok", true}}));
  // The library's background is gone: the next make reads bg-template alone.
  fs::remove_all(x.f.dir.path() / "library" / kB);
  test::write_file(x.clip, kWebm + " another");
  EXPECT_EQ(x.make("second.webm"), json::Value({{"ok", true}}));
  // The same clip again is a mod the library holds: dropped, no success toast, still ok, and the
  // library folder holds what it held (the made copy's folder and its mark are gone).
  x.f.toasts();
  // Earlier payloads are cleared, and the library listing is snapshot, so the duplicate make can
  // be shown to leave nothing behind.
  x.f.host->clear();
  const Strings library = test::entries_below(x.f.dir.path() / "library");
  EXPECT_EQ(x.make("second.webm"), json::Value({{"ok", true}}));
  const Strings toasts = x.toast_texts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_TRUE(toasts[0].starts_with("Уже есть в списке")) << toasts[0];
  EXPECT_TRUE(x.packages_left().empty());
  EXPECT_EQ(test::entries_below(x.f.dir.path() / "library"), library);
}

TEST(BackgroundMaker, Refusals) {
  struct Case {
    const char* name;
    std::string clip;
    bool with_library_template;
    const char* kept_list;  // bg-template/template.json written first, when set
    std::string error;
  };
  // The template is looked for before the clip is checked, so with no template even a non-clip
  // gives the template error. A kept list pointing outside its folder counts as no template.
  const Case cases[] = {
      {"not WebM", "RIFF....WEBPVP8", true, nullptr, "Видео должно быть в формате WebM"},
      {"only the signature", std::string("\x1A\x45\xDF\xA3", 4), true, nullptr, "Видео должно быть в формате WebM"},
      {"no template anywhere, checked before the clip", "not a clip", false, nullptr, kNoTemplate},
      {"a kept list leaving its folder is not followed", kWebm, false, R"(["../state.json"])", kNoTemplate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakerFixture x;
    test::write_file(x.clip, c.clip);
    if (!c.with_library_template) fs::remove_all(x.f.dir.path() / "library" / kB);
    if (c.kept_list) test::write_file(x.f.dir.path() / "bg-template" / "template.json", c.kept_list);
    // Each refusal returns the error and shows it as the only toast. It makes no mod and leaves no
    // working package and no task.
    EXPECT_EQ(x.make(), (json::Value{{"ok", false}, {"error", c.error}}));
    EXPECT_EQ(x.toast_texts(), Strings{c.error});
    EXPECT_FALSE(x.made());
    EXPECT_TRUE(x.packages_left().empty());
    EXPECT_TRUE(x.f.ctl->tasks.get().empty());
  }
}

// A kept template naming a missing file is not used. The maker takes B's template instead and
// overwrites the kept list.
TEST(BackgroundMaker, ABrokenKeptTemplateIsTakenAgainFromTheLibrary) {
  MakerFixture x;
  test::write_file(x.f.dir.path() / "bg-template" / "template.json", R"(["panorama/missing.xml"])");
  EXPECT_EQ(x.make(), json::Value({{"ok", true}}));
  EXPECT_EQ(test::read_file(x.f.dir.path() / "bg-template" / "template.json"),
            R"(["panorama/layout/bg.xml","materials/bg.vmat_c"])");
}

// Two makes run at once on different clips, one of them on a thread. Both succeed, and two
// custom-bg mods exist afterwards.
TEST(BackgroundMaker, TwoMakesAtOnceBothFinish) {
  MakerFixture x;
  const fs::path other = x.f.dir.path() / "other.webm";
  test::write_file(other, kWebm + " other");
  json::Value a, b;
  std::thread t([&] { a = create_background_task(*x.f.ctl, other, "other.webm"); });
  b = x.make("first.webm");
  t.join();
  EXPECT_EQ(a, json::Value({{"ok", true}}));
  EXPECT_EQ(b, json::Value({{"ok", true}}));
  auto st = x.f.ctl->lock_state();
  int made = 0;
  for (const auto* m : library::ordered_mods(st->library)) made += m->source && m->source->type == "custom-bg";
  EXPECT_EQ(made, 2);
}

// The clip recorded by the back end: a file that is no picture or video gets the page's own words
// for it; a cancel from the task list stops the recording, leaves no clip and says nothing.
TEST(BackgroundRecorder, RefusalsAndACancelFromTheTaskList) {
  // A text file is refused with a different message depending on whether video mode was asked for.
  test::DataFolderController f;
  const fs::path out = f.dir.path() / "clip.webm";
  test::write_file(f.dir.path() / "notes.txt", "no picture here");
  for (const bool video : {true, false}) {
    const auto r =
        record_background(*f.ctl, f.dir.path() / "notes.txt", {.seconds = 4, .zoom = true, .video = video}, out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, video ? "Это видео не открывается — попробуй другой формат (MP4 или WebM)"
                                    : "Нужен видеофайл или картинка");
  }

  // A 32 by 24 gradient picture is recorded for 30 seconds on a thread, so the test can cancel
  // partway through.
  test::write_png(f.dir.path() / "p.png", 32, 24, [](int, int x, int y) -> test::Rgb {
    return {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 0};
  });
  fsutil::FsResult<void> r;
  std::thread t([&] {
    r = record_background(*f.ctl, f.dir.path() / "p.png", {.seconds = 30, .zoom = true, .video = false}, out);
  });
  std::string id;
  // Spins until the recording task appears in the task list under its title, then takes its id.
  while (id.empty()) {
    for (const auto& task : tasks_to_json(*f.ctl))
      if (task["title"] == "Записываю фон главного меню") id = task["id"].get<std::string>();
    std::this_thread::yield();
  }
  EXPECT_TRUE(cancel_task(*f.ctl, id));
  t.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, fsutil::FsErrorKind::Cancelled);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(tasks_to_json(*f.ctl).empty());
  EXPECT_TRUE(f.toasts().empty());
  const auto progress = f.host->payloads("backgroundProgress");
  ASSERT_FALSE(progress.empty());
  // The first progress payload is 0.0, sent when the recording starts.
  EXPECT_EQ(progress.front(), (json::Value{{"progress", 0.0}}));
  for (const auto& p : progress) EXPECT_LT(p["progress"].get<double>(), 1.0) << "a cancelled clip is never complete";
}

}  // namespace

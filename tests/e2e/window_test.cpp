// The real program's window events, dropped files read back through the files scheme, a second
// start handing a mod over, a library preview shown by the page, and the float look's capsule on its
// tab as the window is resized.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "core/library/records.hpp"
#include "support/child_process.hpp"
#include "support/e2e_app.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::test {
namespace {

// A one-pixel PNG image.
std::string tiny_png() {
  auto chunk = [](std::string_view type, std::string data) {
    std::string body = std::string(type) + data;
    const auto crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
  };
  const std::string ihdr{0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0};
  const std::string raw{0, char(200), char(30), char(30), char(255)};
  uLongf len = compressBound(raw.size());
  std::string z(len, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  z.resize(len);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

class WindowE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  TempDir dir_;
};

TEST_F(WindowE2e, MaximiseAndRestoreAreReportedToThePage) {
  E2eApp app(ZELV_EXE, dir_ / "data", dir_ / "home");
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(kBooted), true);
  app.execute("window.__win = []; window.zelv.on('win', (w) => window.__win.push(w)); return null;");
  app.call("win", {"maximize"});
  EXPECT_EQ(app.wait_for("window.__win.some((w) => w.maximized === true)"), true);
  app.execute("window.__win = []; return null;");
  app.call("win", {"maximize"});
  EXPECT_EQ(app.wait_for("window.__win.some((w) => w.maximized === false)"), true);
}

TEST_F(WindowE2e, DroppedFileReachesThePageAndIsReadBack) {
  write_file(dir_ / "files" / "clip.webm", "webm bytes");
  write_file(dir_ / "files" / "never.webm", "other");
  E2eApp app(ZELV_EXE, dir_ / "data", dir_ / "home");
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(kBooted), true);
  const std::string clip = (dir_ / "files" / "clip.webm").string();
  app.execute(
      "window.__drops = []; window.zelv.onFileDrag({drop: (paths, el) => window.__drops.push(paths)});"
      "window.webkit.messageHandlers.shell.postMessage({op: 'drop', paths: [arguments[0]], x: 20, y: 20});"
      "return null;",
      {clip});
  EXPECT_EQ(app.wait_for("window.__drops.length && window.__drops[0]"), json::Value::array({clip}));
  const auto read = app.execute_async(
      "const done = arguments[arguments.length - 1];"
      // A path never dropped gets the scheme's 404, which carries no CORS header: the fetch fails.
      "Promise.all([window.zelv.fileFromPath(arguments[0]),"
      " window.zelv.fileFromPath(arguments[1]).then((g) => g && 'served', () => null)])"
      ".then(async ([f, g]) => done([f && f.name, f && f.type, f && await f.text(), g]),"
      " (e) => done(String(e)));",
      {clip, (dir_ / "files" / "never.webm").string()});
  EXPECT_EQ(read, (json::Value{"clip.webm", "video/webm", "webm bytes", nullptr})) << read.dump();
}

TEST_F(WindowE2e, LibraryPreviewIsShown) {
  library::State state;
  state.settings.uiLang = "en";
  auto mod = store_mod("m1", "Mod");
  mod.preview = "preview.png";
  state.mods.insert_or_assign("m1", mod);
  state.order.push_back("m1");
  write_data_dir(dir_ / "data", state);
  write_file(dir_ / "data" / "library" / "m1" / "preview.png", tiny_png());
  E2eApp app(ZELV_EXE, dir_ / "data", dir_ / "home");
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(kBooted), true);
  const auto view = app.call("view");
  ASSERT_EQ(view["mods"].size(), 1u) << view.dump();
  const std::string image = view["mods"][0]["image"].get<std::string>();
  EXPECT_EQ(image, "zelv://localhost/library/m1/preview.png");
  app.execute(
      "const img = document.createElement('img'); img.id = 'probe'; img.src = arguments[0];"
      "document.body.append(img); return null;",
      {image});
  EXPECT_EQ(app.wait_for("document.getElementById('probe').complete && document.getElementById('probe').naturalWidth"),
            1);
}

TEST_F(WindowE2e, SecondStartHandsItsModToTheRunningInstance) {
  // No data folder of its own: the default one under this test's home, with one instance per user.
  const auto home = dir_ / "home";
  E2eApp::Env env = {{"ZELV_DATA_DIR", std::nullopt}, {"XDG_RUNTIME_DIR", (home / "run").string()}};
  std::filesystem::create_directories(home / "run");
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
  E2eApp app(ZELV_EXE, dir_ / "unused", home, env);
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(kBooted), true);
  EXPECT_EQ(app.call("rendererReady"), true);
  const auto vpk = VpkBuilder().add("materials/x.vmt", "x").write(dir_ / "in", "handed");
  ChildProcess::Env second = {{"HOME", home.string()},
                              {"XDG_DATA_HOME", (home / "share").string()},
                              {"XDG_RUNTIME_DIR", (home / "run").string()},
                              {"ZELV_DATA_DIR", std::nullopt},
                              {"DISPLAY", std::nullopt},
                              {"ASAN_OPTIONS", "detect_leaks=0"}};
  // It runs from the package's folder with a relative argument, and ends without a window of its own.
  ChildProcess start({ZELV_EXE, vpk.filename().string()}, second, (home / "second.log").string(),
                     (dir_ / "in").string());
  EXPECT_EQ(start.wait(120'000), 0) << read_file(home / "second.log");
  json::Value view;
  (void)eventually([&] {
    view = app.call("view");
    return view.contains("mods") && view["mods"].size() == 1;
  });
  ASSERT_EQ(view["mods"].size(), 1u) << view.dump();
  EXPECT_EQ(view["mods"][0]["name"], "handed");
}

TEST_F(WindowE2e, FloatCapsuleStaysOnItsTabAcrossTheStepsOfTheLayout) {
  // The window is resized as a user does, down across each width where the float look lays its tabs
  // out anew (just above it, then on it) and back up, in both languages: the capsule's box is the
  // active tab's, as drawn.
  const std::vector<int> widths = {1600, 1561, 1560, 1381, 1380, 1281, 1280, 1181, 1180,
                                   1101, 1100, 1000, 1101, 1181, 1281, 1381, 1561, 1600};
  const std::filesystem::path shots = std::filesystem::path(ZELV_EXE).parent_path() / "ui-shots";
  E2eApp app(ZELV_EXE, dir_ / "data", dir_ / "home");
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(kBooted), true);
  // The window is shown once the page has drawn itself; until then it has no size to change.
  ASSERT_TRUE(eventually([&] { return app.command("GET", "/window/rect").value("width", 0) > 0; }));
  for (const std::string lang : {"ru", "en"}) {
    // A new language loads the page anew (without the first-start steps over it).
    app.call("updateSettings",
             json::Value::array({json::Value{{"ui", "float"}, {"uiLang", lang}, {"onboarded", true}}}));
    ASSERT_EQ(app.wait_for("document.documentElement.lang === '" + lang +
                           "' && document.documentElement.dataset.ui === 'float' && "
                           "document.querySelector('.nav-indicator.ready') !== null"),
              true);
    for (const std::string page : {"profiles", "support"}) {
      app.execute("window.__nav('" + page + "'); return null;");
      for (const int width : widths) {
        SCOPED_TRACE(lang + " " + page + " " + std::to_string(width));
        app.command("POST", "/window/rect", json::Value{{"width", width}, {"height", 760}});
        ASSERT_EQ(app.wait_for_value("window.innerWidth", width), width);
        ASSERT_TRUE(app.wait_animations_done());
        const auto off = app.execute_async(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => requestAnimationFrame(() => {"
            "  const c = document.getElementById('navIndicator').getBoundingClientRect();"
            "  const t = document.querySelector('.nav-item.active');"
            "  const b = t.getBoundingClientRect();"
            "  done([t.dataset.page, ...[c.left - b.left, c.right - b.right, c.top - b.top, c.bottom - b.bottom]"
            "    .map((d) => Math.abs(d) < 1 ? 0 : Math.round(d))]);"
            "}));");
        // Whole pixels: the capsule takes the tab's offset, which the engine rounds.
        EXPECT_EQ(off, (json::Value{page, 0, 0, 0, 0}));
        if (page == "support" && (width == 1000 || width == 1600)) {
          EXPECT_TRUE(app.screenshot(shots / ("float-capsule-" + lang + "-" + std::to_string(width) + ".png")));
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelv::test

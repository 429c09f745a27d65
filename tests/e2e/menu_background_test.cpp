// The background maker in the real program: a picture or a video chosen in the real web view is
// recorded to WebM (by the web view, or by the back end where the web view cannot), sent through the
// window shell's byte request and becomes a background mod of the library, switched on, whose
// package holds the recording.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/media/clip.hpp"
#include "core/util/digest.hpp"
#include "core/vpk/archive.hpp"
#include "support/background_template.hpp"
#include "support/e2e_app.hpp"
#include "support/fake_steam.hpp"
#include "support/library_store.hpp"
#include "support/media_files.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits are generous: the whole test suite may run beside these tests on a small machine.
constexpr auto kMenuWait = 90s;

class MenuBackgroundE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  TempDir dir_;
};

// The program on a data folder that keeps a background template, its frame started.
std::unique_ptr<E2eApp> start_app(const TempDir& dir) {
  FakeSteam steam(dir / "root");
  const fs::path game = steam.install_game(steam.dir());
  library::State state;
  state.settings.uiLang = "ru";
  state.settings.mount = "gameinfo";
  state.settings.other_keys["look21"] = true;
  state.migrated = true;
  write_data_dir(dir / "data", state);
  write_background_template(dir / "data");
  auto app = std::make_unique<E2eApp>(ZELV_EXE, dir / "data", dir / "home",
                                      E2eApp::Env{{"ZELV_GAME_DIR", game.string()},
                                                  {"ZELV_STEAM_DIR", steam.dir().string()},
                                                  {"ZELV_FAKE_RUNNING", (dir / "dota-running").string()}});
  EXPECT_EQ(app->error(), "");
  EXPECT_EQ(app->wait_for("document.querySelector('.nav-item.active') !== null", kMenuWait), true) << app->log();
  return app;
}

// The background mod `name` the program made: in the library, switched on or off, its package read with the program's
// reader holding the template and `clip`.
void expect_background_mod(E2eApp& app, const fs::path& data, const std::string& name,
                           const std::function<void(const std::string&)>& clip, bool enabled = true) {
  const json::Value view = app.call("view");
  json::Value made;
  for (const auto& m : view["mods"])
    if (m["name"] == name) made = m;
  ASSERT_TRUE(made.is_object()) << view["mods"].dump();
  EXPECT_EQ(made["category"], "backgrounds");
  EXPECT_EQ(made["enabled"], enabled);
  fs::path package;
  for (const auto& e : fs::directory_iterator(data / "library" / made["id"].get<std::string>()))
    if (e.path().filename().string().ends_with("_dir.vpk")) package = e.path();
  ASSERT_FALSE(package.empty());
  auto archive = vpk::open_archive(package);
  ASSERT_TRUE(archive.has_value());
  std::map<std::string, std::string> entries;
  for (const auto& e : archive->entries) entries[std::string(e.path)] = vpk::read_entry(*archive, e).value();
  for (const auto& p : kBackgroundTemplatePaths) EXPECT_EQ(entries[p], "template file " + p);
  clip(entries["zxc/zxc.webm"]);
}

// Where the web view records WebM (WebKitGTK on GStreamer 1.24.9 or newer) the page records the
// clip itself; elsewhere (Debian 12) the back end makes it from the same file. Either way a picture
// and a short video, chosen through the maker's file input, become background mods.
TEST_F(MenuBackgroundE2e, APictureAndAShortVideoBecomeBackgroundMods) {
  auto app_ptr = start_app(dir_);
  E2eApp& app = *app_ptr;
  ASSERT_EQ(app.error(), "");
  const json::Value types = app.execute(
      "return ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'].filter((t) => "
      "MediaRecorder.isTypeSupported(t));");
  ASSERT_TRUE(types.is_array()) << types.dump();
  const bool page_records = !types.empty();
  app.execute("window.__nav('tools'); return null;");
  ASSERT_EQ(app.wait_for("document.querySelector('.bg-card') !== null", kMenuWait), true);

  // The sources: a 4:3 picture, and a one-second WebM video made from another picture.
  const auto gradient = [](int, int x, int y) -> Rgb {
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200};
  };
  write_png(dir_ / "sunset.png", 256, 192, gradient);
  write_png(dir_ / "frame.png", 64, 36, [](int, int x, int) -> Rgb {
    return {static_cast<std::uint8_t>(x * 4), 90, 40};
  });
  media::ClipSettings tiny;
  tiny.seconds = 1;
  tiny.width = 64;
  tiny.height = 36;
  ASSERT_TRUE(media::make_clip(dir_ / "frame.png", false, tiny, dir_ / "dawn.webm"));

  const std::string main = "document.querySelector('.bg-buttons .btn.primary')";
  const auto make = [&](const fs::path& source, const std::string& name, const std::string& type) {
    SCOPED_TRACE(name);
    // Chosen through the maker's file input, recorded at the shortest length.
    const json::Value chosen = app.execute(R"(
      const [data, name, type] = arguments;
      const bytes = Uint8Array.from(atob(data), (ch) => ch.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([bytes], name, { type }));
      const input = document.querySelector('.tools-body input[type=file]');
      input.files = dt.files;
      input.dispatchEvent(new Event('change'));
      const s = document.querySelector('.bg-seconds');
      s.value = 4;
      s.dispatchEvent(new Event('input'));
      return document.querySelector('.bg-name')?.textContent ?? null;
    )",
                                           json::Value::array({util::base64_encode(read_file(source)), name, type}));
    ASSERT_EQ(chosen, name);
    app.execute(main + ".click(); return null;");
    ASSERT_EQ(app.wait_for("!" + main + ".disabled && " + main + ".textContent === 'Добавить в моды'", kMenuWait), true)
        << app.execute(
                  "return [document.querySelector('.bg-progress').textContent, "
                  "[...document.querySelectorAll('.toast')].map((t) => t.textContent)];")
               .dump()
        << app.log();
    app.execute(main + ".click(); return null;");
    ASSERT_EQ(app.wait_for("document.querySelector('.bg-progress').textContent.startsWith('Готово!')", kMenuWait), true)
        << app.execute("return [...document.querySelectorAll('.toast')].map((t) => t.textContent);").dump()
        << app.log();
  };

  make(dir_ / "sunset.png", "Закат.png", "image/png");
  make(dir_ / "dawn.webm", "Рассвет.webm", "video/webm");
  // Each clip: WebM; where the back end made it, 1920 by 1080 at 30 frames a second, four seconds of
  // the picture and the one second the video lasts. The newest background is the one switched on.
  for (const auto& [mod, frames] :
       std::vector<std::pair<std::string, std::size_t>>{{"Мой фон: Закат", 120}, {"Мой фон: Рассвет", 30}}) {
    SCOPED_TRACE(mod);
    expect_background_mod(
        app, dir_ / "data", mod,
        [&, frames = frames](const std::string& clip) {
          EXPECT_TRUE(clip.starts_with("\x1A\x45\xDF\xA3")) << "a WebM recording";
          EXPECT_GT(clip.size(), 1000u);
          if (page_records) return;
          write_file(dir_ / "clip.webm", clip);
          const auto decoded = decode_frames(dir_ / "clip.webm");
          ASSERT_EQ(decoded.size(), frames);
          EXPECT_EQ(decoded.front().width, 1920);
          EXPECT_EQ(decoded.front().height, 1080);
        },
        mod == "Мой фон: Рассвет");
  }
}

// The clip's road through the real window shell: the page's bytes go as the request body with the
// file name in the x-name header, and the mod is made from them byte for byte.
TEST_F(MenuBackgroundE2e, AClipFromThePageBecomesABackgroundMod) {
  auto app_ptr = start_app(dir_);
  E2eApp& app = *app_ptr;
  ASSERT_EQ(app.error(), "");
  const json::Value answer = app.execute_async(R"(
    const done = arguments[arguments.length - 1];
    const bytes = new Uint8Array(4096);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7) & 255;
    bytes.set([0x1a, 0x45, 0xdf, 0xa3]);
    Promise.resolve().then(() => window.zelv.call('createBackground', new Blob([bytes], { type: 'video/webm' }), 'Закат.png'))
      .then((a) => done(a), (e) => done({ failed: String(e && e.message || e) }));
  )");
  ASSERT_EQ(answer, (json::Value{{"ok", true}}))
      << app.log() << app.execute("return [...document.querySelectorAll('.toast')].map((t) => t.textContent);").dump();
  expect_background_mod(app, dir_ / "data", "Мой фон: Закат", [](const std::string& clip) {
    std::string want(4096, '\0');
    for (std::size_t i = 0; i < want.size(); ++i) want[i] = static_cast<char>((i * 7) & 255);
    want.replace(0, 4, "\x1A\x45\xDF\xA3");
    EXPECT_EQ(clip, want);
  });
}

}  // namespace
}  // namespace zelv::test

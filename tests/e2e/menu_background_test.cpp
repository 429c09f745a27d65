// The background maker in the real program: a picture drawn in the real web view is recorded there
// to WebM, sent through the window shell's byte request and becomes a background mod of the
// library, switched on, whose package holds the recording.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "core/vpk/archive.hpp"
#include "support/background_template.hpp"
#include "support/e2e_app.hpp"
#include "support/fake_steam.hpp"
#include "support/library_store.hpp"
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
                                      E2eApp::Env{{"ZELV_GAME_DIR", game.string()}, {"ZELV_STEAM_DIR", steam.dir().string()},
                                                  {"ZELV_FAKE_RUNNING", (dir / "dota-running").string()}});
  EXPECT_EQ(app->error(), "");
  EXPECT_EQ(app->wait_for("document.querySelector('.nav-item.active') !== null", kMenuWait), true) << app->log();
  return app;
}

// The background mod the program made: switched on in the library, its package read with the
// program's reader holding the template and `clip`.
void expect_background_mod(E2eApp& app, const fs::path& data, const std::function<void(const std::string&)>& clip) {
  const json::Value view = app.call("view");
  json::Value made;
  for (const auto& m : view["mods"])
    if (m["name"] == "Мой фон: Закат") made = m;
  ASSERT_TRUE(made.is_object()) << view["mods"].dump();
  EXPECT_EQ(made["category"], "backgrounds");
  EXPECT_EQ(made["enabled"], true);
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

// WebKitGTK records WebM only on GStreamer 1.24.9 or newer (older muxers write broken files), and
// says so by refusing every WebM type; the page then says plainly that it cannot record. Where the
// web view records, the whole road runs: picture, recording, upload, mod.
TEST_F(MenuBackgroundE2e, AGeneratedPictureBecomesABackgroundModOrThePageSaysItCannotRecord) {
  auto app_ptr = start_app(dir_);
  E2eApp& app = *app_ptr;
  ASSERT_EQ(app.error(), "");
  const json::Value types = app.execute(
      "return ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'].filter((t) => MediaRecorder.isTypeSupported(t));");
  ASSERT_TRUE(types.is_array()) << types.dump();
  const bool records = !types.empty();
  app.execute("window.__nav('tools'); return null;");
  ASSERT_EQ(app.wait_for("document.querySelector('.bg-card') !== null", kMenuWait), true);
  EXPECT_EQ(app.execute("return document.querySelector('.bg-unsupported') === null;"), records);

  // A picture drawn in the page, chosen through the maker's file input, recorded at the shortest length.
  const json::Value chosen = app.execute_async(R"(
    const done = arguments[arguments.length - 1];
    const c = document.createElement('canvas');
    c.width = 640; c.height = 360;
    const g = c.getContext('2d');
    const gr = g.createLinearGradient(0, 0, 640, 360);
    gr.addColorStop(0, '#f60'); gr.addColorStop(1, '#06f');
    g.fillStyle = gr; g.fillRect(0, 0, 640, 360);
    c.toBlob((blob) => {
      const dt = new DataTransfer();
      dt.items.add(new File([blob], 'Закат.png', { type: 'image/png' }));
      const input = document.querySelector('.tools-body input[type=file]');
      input.files = dt.files;
      input.dispatchEvent(new Event('change'));
      const s = document.querySelector('.bg-seconds');
      s.value = 4;
      s.dispatchEvent(new Event('input'));
      done(document.querySelector('.bg-name')?.textContent ?? null);
    }, 'image/png');
  )");
  ASSERT_EQ(chosen, "Закат.png");
  const std::string main = "document.querySelector('.bg-buttons .btn.primary')";
  app.execute(main + ".click(); return null;");
  if (!records) {
    ASSERT_EQ(app.wait_for("[...document.querySelectorAll('.toast')].some((t) => t.textContent === 'Запись WebM не поддерживается')", kMenuWait),
              true);
    EXPECT_EQ(app.execute("return [" + main + ".disabled, " + main + ".textContent];"), json::Value::array({false, "Сделать фоном"}));
    GTEST_SKIP() << "this web view records no WebM (WebKitGTK needs GStreamer 1.24.9 or newer for it); the page said so";
  }
  ASSERT_EQ(app.wait_for("!" + main + ".disabled && " + main + ".textContent === 'Добавить в моды'", kMenuWait), true)
      << app.execute("return [document.querySelector('.bg-progress').textContent, "
                     "[...document.querySelectorAll('.toast')].map((t) => t.textContent)];")
             .dump()
      << app.log();
  app.execute(main + ".click(); return null;");
  ASSERT_EQ(app.wait_for("document.querySelector('.bg-progress').textContent.startsWith('Готово!')", kMenuWait), true)
      << app.execute("return [...document.querySelectorAll('.toast')].map((t) => t.textContent);").dump() << app.log();
  expect_background_mod(app, dir_ / "data", [](const std::string& clip) {
    EXPECT_TRUE(clip.starts_with("\x1A\x45\xDF\xA3")) << "a WebM recording";
    EXPECT_GT(clip.size(), 1000u);
  });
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
  ASSERT_EQ(answer, (json::Value{{"ok", true}})) << app.log() << app.execute("return [...document.querySelectorAll('.toast')].map((t) => t.textContent);").dump();
  expect_background_mod(app, dir_ / "data", [](const std::string& clip) {
    std::string want(4096, '\0');
    for (std::size_t i = 0; i < want.size(); ++i) want[i] = static_cast<char>((i * 7) & 255);
    want.replace(0, 4, "\x1A\x45\xDF\xA3");
    EXPECT_EQ(clip, want);
  });
}

}  // namespace
}  // namespace zelv::test

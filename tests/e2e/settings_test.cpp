// The settings page in the real program, used as a user does: the language buttons reload the page in
// the other language, and a backup saved there is restored through the page on a second data folder,
// which then holds the mod and takes the backup's settings (its language among them).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/library/records.hpp"
#include "support/e2e_app.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits are generous: the whole test suite may run beside these tests on a small machine.

// The page shows `lang` and the frame has drawn its navigation in it.
std::string page_in(const std::string& lang, const std::string& brand) {
  return "document.documentElement.lang === '" + lang + "' && document.querySelector('.brand-sub').textContent === '" +
         brand + "' && document.querySelector('.nav-item.active') !== null";
}
const std::string kRussian = page_in("ru", "моды для Dota 2");
const std::string kEnglish = page_in("en", "mods for Dota 2");

// A data folder past its first start, in `lang`, whose user has read every version's news.
void write_settled(const fs::path& data, const std::string& lang) {
  library::State state;
  state.settings.uiLang = lang;
  state.settings.other_keys["onboarded"] = true;
  state.seenVersion = "999";
  write_data_dir(data, state);
}

class SettingsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  // Starts the program on `<dir>/<name>`, its file choosers answered by `answers_`.
  std::unique_ptr<E2eApp> start(const std::string& name) {
    auto app = std::make_unique<E2eApp>(ZELV_EXE, dir_ / name / "data", dir_ / name / "home",
                                        E2eApp::Env{{"ZELV_DIALOG_ANSWERS", answers_.string()}});
    EXPECT_EQ(app->error(), "");
    return app;
  }
  // What the next file chooser answers.
  void answer(const fs::path& path) { write_file(answers_, path.string() + "\n"); }

  TempDir dir_;
  fs::path answers_ = dir_ / "answers";
};

TEST_F(SettingsE2e, LanguageButtonsReloadThePageAndABackupMovesToASecondDataFolder) {
  const fs::path mod =
      VpkBuilder().add("materials/test/pudge.vmat_c", std::string(4096, 'x')).write(dir_ / "in", "pudge");
  const fs::path backup = dir_ / "out" / "moved.zelvbak";
  fs::create_directories(backup.parent_path());
  write_settled(dir_ / "first" / "data", "ru");
  auto first = start("first");
  ASSERT_EQ(first->error(), "");
  ASSERT_EQ(first->wait_for(kRussian, kWait), true);

  // The language buttons of the settings page: each reloads the page, which then speaks the other language.
  ASSERT_EQ(first->click("document.querySelector('.nav-item[data-page=\"settings\"]')", kWait), "");
  first->execute("window.__before = 1; return null;");
  ASSERT_EQ(first->click(by_text(".segmented .seg", "English"), kWait), "");
  EXPECT_EQ(first->wait_for("!window.__before && " + kEnglish, kWait), true);
  // The reloaded page starts again from its home page.
  EXPECT_EQ(first->wait_for_value("document.querySelector('.nav-item.active .nav-label').textContent", "Home", kWait),
            "Home");
  ASSERT_EQ(first->click("document.querySelector('.nav-item[data-page=\"settings\"]')", kWait), "");
  first->execute("window.__before = 1; return null;");
  ASSERT_EQ(first->click(by_text(".segmented .seg", "Русский"), kWait), "");
  EXPECT_EQ(first->wait_for("!window.__before && " + kRussian, kWait), true);

  // A mod added from a file through the mods page's menu.
  answer(mod);
  first->execute("window.__toasts = []; window.zelv.on('toast', (t) => window.__toasts.push(t.text)); return null;");
  ASSERT_EQ(first->click("document.querySelector('.nav-item[data-page=\"mods\"]')", kWait), "");
  ASSERT_EQ(first->click(by_text(".btn.primary", "Добавить"), kWait), "");
  ASSERT_EQ(first->click(by_text(".menu-item", "Файлы с компьютера…"), kWait), "");
  ASSERT_EQ(first->wait_for_value("[...document.querySelectorAll('.mod-row .row-title')].map((t) => t.textContent)",
                                  json::Value::array({"pudge"}), kWait),
            json::Value::array({"pudge"}))
      << first->execute("return window.__toasts").dump() << first->log();

  // Saved through the settings page.
  answer(backup);
  ASSERT_EQ(first->click("document.querySelector('.nav-item[data-page=\"settings\"]')", kWait), "");
  ASSERT_EQ(first->click(by_text(".btn", "Сохранить…"), kWait), "");
  const auto saved =
      first->wait_for("window.__toasts.find((t) => t.startsWith('Копия сохранена: moved.zelvbak'))", kWait);
  EXPECT_TRUE(saved.is_string()) << first->execute("return window.__toasts").dump();
  ASSERT_TRUE(fs::is_regular_file(backup));
  first.reset();

  // A second data folder, in English and without mods, restores it through its settings page.
  write_settled(dir_ / "second" / "data", "en");
  auto second = start("second");
  ASSERT_EQ(second->error(), "");
  ASSERT_EQ(second->wait_for(kEnglish, kWait), true);
  ASSERT_EQ(second->click("document.querySelector('.nav-item[data-page=\"settings\"]')", kWait), "");
  second->execute("window.__before = 1; return null;");
  ASSERT_EQ(second->click(by_text(".btn", "Restore…"), kWait), "");
  EXPECT_EQ(
      second->wait_for_value("[...document.querySelectorAll('.sheet .restore-kv .kv-cell')].map((c) => c.textContent)",
                             json::Value::array({"1Mods in backup", "1New to this PC", "ОсновнойProfiles"}), kWait),
      json::Value::array({"1Mods in backup", "1New to this PC", "ОсновнойProfiles"}));
  ASSERT_EQ(second->click(by_text(".sheet .btn.primary", "Restore"), kWait), "");

  // The backup's settings come back too: the page reloads in Russian, and the mod is in the library.
  EXPECT_EQ(second->wait_for("!window.__before && " + kRussian, kWait), true);
  const auto view = second->call("view");
  ASSERT_EQ(view["mods"].size(), 1u) << view.dump();
  EXPECT_EQ(view["mods"][0]["name"], "pudge");
  const fs::path copied = dir_ / "second" / "data" / "library" / view["mods"][0]["id"].get<std::string>();
  EXPECT_TRUE(fs::exists(copied)) << copied;
  ASSERT_EQ(second->click("document.querySelector('.nav-item[data-page=\"mods\"]')", kWait), "");
  EXPECT_EQ(second->wait_for_value("[...document.querySelectorAll('.mod-row .row-title')].map((t) => t.textContent)",
                                   json::Value::array({"pudge"}), kWait),
            json::Value::array({"pudge"}));
}

}  // namespace
}  // namespace zelv::test

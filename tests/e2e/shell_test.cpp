// The real program in a window, driven through WebDriver: the page boots from the compiled-in
// files, requests reach the back end, events reach the page, only the app's own origin loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/library/records.hpp"
#include "support/child_process.hpp"
#include "support/e2e_app.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"
#include "support/x_windows.hpp"

namespace zelv::test {
namespace {

// The page has booted in `lang`: the document says so and a text written in it is translated.
std::string booted(const std::string& lang, const std::string& brand) {
  return "document.documentElement.lang === '" + lang + "' && document.querySelector('.brand-sub').textContent === '" +
         brand + "'";
}

class ShellE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  // Starts the program on the data folder, once the test has written what it needs there.
  E2eApp& start(E2eApp::Env env = {}) {
    app_ = std::make_unique<E2eApp>(ZELV_EXE, dir_ / "data", dir_ / "home", std::move(env));
    EXPECT_EQ(app_->error(), "");
    return *app_;
  }
  void write_state(const std::optional<std::string>& ui_lang) {
    library::State state;
    state.settings.uiLang = ui_lang;
    write_data_dir(dir_ / "data", state);
  }

  TempDir dir_;
  std::unique_ptr<E2eApp> app_;
};

TEST_F(ShellE2e, PageBootsAndTheBackEndAnswers) {
  auto& app = start();
  ASSERT_EQ(app.error(), "");
  EXPECT_EQ(app.url(), "zelvora://app/index.html");
  // A fresh data folder starts in English.
  EXPECT_EQ(app.wait_for(booted("en", "mods for Dota 2")), true);
  const auto view = app.call("view");
  ASSERT_TRUE(view.is_object()) << view.dump();
  EXPECT_EQ(view["version"], "2.2.2");
  EXPECT_EQ(view["status"]["found"], false);
  EXPECT_EQ(app.call("nope"), (json::Value{{"error", "unknown method nope"}}));
}

TEST_F(ShellE2e, StoredLanguageDecidesThePageLanguage) {
  struct Case {
    std::optional<std::string> lang;
    std::string html_lang, brand, close_label;
  };
  for (const Case& c : {Case{"ru", "ru", "моды для Dota 2", "Закрыть"}, Case{"en", "en", "mods for Dota 2", "Close"}}) {
    SCOPED_TRACE(*c.lang);
    TempDir dir;
    library::State state;
    state.settings.uiLang = c.lang;
    state.settings.other_keys["look21"] = true;
    write_data_dir(dir / "data", state);
    E2eApp app(ZELV_EXE, dir / "data", dir / "home");
    ASSERT_EQ(app.error(), "");
    EXPECT_EQ(app.wait_for(booted(c.html_lang, c.brand)), true);
    EXPECT_EQ(app.execute("return document.querySelector('.tl.close').getAttribute('aria-label')"), c.close_label);
  }
}

TEST_F(ShellE2e, BackEndEventsReachThePage) {
  auto& app = start();
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(booted("en", "mods for Dota 2")), true);
  app.execute("window.__toasts = []; window.zelv.on('toast', (t) => window.__toasts.push(t)); return null;");
  // An unknown mod answers an error and the back end sends the error toast as an event.
  const auto answer = app.call("toggle", {"no-such-mod", true});
  EXPECT_TRUE(answer.contains("error")) << answer.dump();
  const auto toast = app.wait_for("window.__toasts.length && window.__toasts[0]");
  EXPECT_EQ(toast.value("text", ""), "Mod not found") << toast.dump();
  EXPECT_EQ(toast.value("kind", ""), "error");
}

TEST_F(ShellE2e, ForeignNavigationIsRefused) {
  auto& app = start();
  ASSERT_EQ(app.error(), "");
  ASSERT_TRUE(app.wait_for("window.zelv").is_object());
  for (const std::string target : {"https://example.com/", "file:///etc/passwd", "zelv://localhost/library/x.png"}) {
    SCOPED_TRACE(target);
    app.execute("window.__marker = 1; location.href = arguments[0]; return null;", {target});
    // The refused navigation leaves this very document in place.
    EXPECT_EQ(app.wait_for("window.__marker === 1 && location.href"), "zelvora://app/index.html");
    app.execute("window.open(arguments[0]); return null;", {target});
    EXPECT_EQ(app.url(), "zelvora://app/index.html");
  }
}

// A state.json that cannot be read: the library comes back from the daily copy, and the page says so
// once, in the language of the library it came back to.
TEST_F(ShellE2e, ADamagedStateIsToldOnThePageOnce) {
  namespace fs = std::filesystem;
  const fs::path shots = fs::path(ZELV_EXE).parent_path() / "ui-shots";
  fs::create_directories(shots);
  struct Case {
    std::string lang, brand, before, after;
  };
  const Case cases[] = {
      {"en", "mods for Dota 2", " is damaged and can't be read. It was kept as ",
       ". The library was restored from the backup of 2025-03-14."},
      {"ru", "моды для Dota 2", " повреждён и не читается. Он сохранён как ",
       ". Библиотека восстановлена из резервной копии за 2025-03-14."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    TempDir dir;
    const fs::path data = dir / "data";
    library::State copy = library::default_state();
    copy.settings.uiLang = c.lang;
    copy.settings.other_keys["look21"] = true;
    copy.settings.other_keys["onboarded"] = true;
    copy.seenVersion = "999";
    copy.mods.insert_or_assign("m_hat", store_mod("m_hat", "Pudge hat"));
    copy.order = {"m_hat"};
    copy.profiles[0].enabled = {"m_hat"};
    write_data_dir(data, copy);
    fs::create_directories(data / "backups");
    fs::rename(data / "state.json", data / "backups" / "state-2025-03-14.json");
    write_file(data / "state.json", "{\"v\": 1, \"mods\": {},}");

    auto app = std::make_unique<E2eApp>(ZELV_EXE, data, dir / "home");
    ASSERT_EQ(app->error(), "");
    ASSERT_EQ(app->wait_for(booted(c.lang, c.brand), kWait), true) << app->log();
    const auto text = app->wait_for("document.querySelector('.toast.error .toast-text')?.textContent", kWait);
    fs::path kept;
    for (const auto& e : fs::directory_iterator(data))
      if (e.path().filename().string().starts_with("state.json.broken-")) kept = e.path();
    ASSERT_FALSE(kept.empty());
    // Only the prefix differs between the languages: the Russian one names the file as such.
    const std::string prefix = c.lang == "ru" ? "Файл " : "";
    EXPECT_EQ(text, prefix + (data / "state.json").string() + c.before + kept.string() + c.after);
    // The picture shows the page at rest with the toast.
    EXPECT_EQ(app->wait_for("document.getElementById('content').children.length > 0", kWait), true);
    EXPECT_TRUE(app->wait_animations_done());
    EXPECT_TRUE(app->screenshot(shots / ("state-restored-" + c.lang + ".png")));
    EXPECT_EQ(app->call("view")["mods"].size(), 1u);
    app.reset();

    // The next start reads the restored state: nothing to tell. Events keep their order, so a toast
    // asked for once the page shows a page (it listens for toasts by then; its language and brand may
    // be there before) comes after any the start sent.
    app = std::make_unique<E2eApp>(ZELV_EXE, data, dir / "home");
    ASSERT_EQ(app->error(), "");
    ASSERT_EQ(app->wait_for(booted(c.lang, c.brand) + " && document.querySelector('.nav-item.active') !== null", kWait),
              true)
        << app->log();
    app->call("toggle", {"no-such-mod", true});
    const auto toasts = app->wait_for(
        "document.querySelector('.toast') && [...document.querySelectorAll('.toast-text')].map((t) => "
        "t.textContent)",
        kWait);
    ASSERT_TRUE(toasts.is_array()) << toasts.dump();
    EXPECT_EQ(toasts.size(), 1u) << toasts.dump();
  }
}

// Every entry below a folder with its content, folders included.
std::map<std::string, std::string> entries_of(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out[it->path().lexically_relative(folder).string()] = it->is_directory() ? "/" : read_file(it->path());
  return out;
}

// A state.json that is there but cannot be read is no damage to repair: the program says which file
// and why in a message box before any window, in the library's last known language, changes nothing
// in the data folder (not even the web view's cache marker goes) and ends with status 1 once the box
// is closed.
TEST_F(ShellE2e, AStateThatCannotBeReadIsToldBeforeTheWindowAndNothingChanges) {
  namespace fs = std::filesystem;
  const fs::path shots = fs::path(ZELV_EXE).parent_path() / "ui-shots";
  fs::create_directories(shots);
  struct Case {
    std::string lang;
    std::optional<std::string> copy_lang;  // the daily copy's; none: no copy, English
    std::string told;
  };
  const Case cases[] = {
      {"en", std::nullopt,
       "Could not read {0}: a folder is in its place. Zelvora did not start: so as not to lose the library, it "
       "changed nothing. Fix the access and start it again."},
      {"ru", "ru",
       "Не удалось прочитать файл {0}: на его месте папка. Zelvora не запущена: чтобы не потерять библиотеку, она "
       "ничего не изменила. Исправь доступ и запусти её снова."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    TempDir dir;
    const fs::path data = dir / "data";
    library::State state = library::default_state();
    state.mods.insert_or_assign("m_hat", store_mod("m_hat", "Pudge hat"));
    state.order = {"m_hat"};
    state.settings.uiLang = c.copy_lang;
    write_data_dir(data, state);
    fs::create_directories(data / "backups");
    if (c.copy_lang)
      fs::rename(data / "state.json", data / "backups" / "state-2025-03-14.json");
    else
      fs::remove(data / "state.json");
    write_file(data / "state.json" / "notes.txt", "a folder where the file should be");
    write_file(data / ".clear-cache", "");
    const auto before = entries_of(data);

    const fs::path log = dir / "program.log";
    ChildProcess program({ZELV_EXE}, e2e_program_env(data, dir / "home"), log.string());
    ASSERT_TRUE(program.started());
    XWindows x;
    ASSERT_TRUE(x.ok());
    std::vector<xcb_window_t> windows;
    ASSERT_TRUE(eventually([&] { return !(windows = x.of(program.pid())).empty(); })) << read_file(log);
    EXPECT_EQ(windows.size(), 1u) << "the message box only";
    const fs::path shot = shots / ("state-unreadable-" + c.lang + ".png");
    EXPECT_TRUE(eventually([&] { return x.picture(windows[0], shot); }));
    std::string told = c.told;
    told.replace(told.find("{0}"), 3, (data / "state.json").string());
    EXPECT_NE(read_file(log).find(told + "\n"), std::string::npos) << read_file(log);

    x.close(windows[0]);
    EXPECT_EQ(program.wait(60'000), 1) << read_file(log);
    EXPECT_EQ(entries_of(data), before);
  }
}

}  // namespace
}  // namespace zelv::test

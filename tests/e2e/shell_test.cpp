// The real program in a window, driven through WebDriver: the page boots from the compiled-in
// files, requests reach the back end, events reach the page, only the app's own origin loads.
#include <gtest/gtest.h>

#include "core/library/records.hpp"
#include "support/e2e_app.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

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

}  // namespace
}  // namespace zelv::test

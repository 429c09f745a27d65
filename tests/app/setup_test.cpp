// The setup step's back-end half on a temporary data folder: migrations, the installation id, the
// install record and the first update status, with an update that failed to install since the last
// run; the cache marker of the run step, and a cleanup run on a state.json it cannot read.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/app.hpp"
#include "app/run.hpp"
#include "app/setup.hpp"
#include "app/updates.hpp"
#include "controller/runtime/controller_state.hpp"
#include "core/library/load.hpp"
#include "core/library/state_file.hpp"
#include "i18n/i18n.hpp"
#include "support/fake_host.hpp"
#include "support/library_store.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace zelv::app {
namespace {

using test::TempDir;

Backend start(const std::filesystem::path& data, bool update_enabled = false,
              std::filesystem::path exe = "/nowhere/zelvora") {
  return setup_backend({data, std::nullopt, "2.2.2"}, std::make_shared<test::FakeHost>(), exe, update_enabled).value();
}

TEST(Setup, SettingsMigrations) {
  struct Case {
    std::string what;
    bool fresh;
    json::Value look21;  // null: absent
    std::optional<std::string> ui_lang;
    std::string ui_before;
    std::string ui_after, lang_after;
    bool written;
  };
  const std::vector<Case> cases = {
      {"fresh state", true, nullptr, std::nullopt, "", "kestrow", "en", true},
      {"look21 false keeps the user's look", false, false, "ru", "classic", "classic", "ru", false},
      {"missing look21 resets the look", false, nullptr, "ru", "classic", "kestrow", "ru", true},
      {"missing uiLang becomes en", false, true, std::nullopt, "classic", "classic", "en", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!c.fresh) {
      library::State state;
      state.settings.ui = c.ui_before;
      state.settings.uiLang = c.ui_lang;
      if (!c.look21.is_null()) state.settings.other_keys["look21"] = c.look21;
      test::write_data_dir(dir.path(), state);
    }
    const auto before = test::read_file(dir / "state.json");
    auto b = start(dir.path());
    const auto saved = test::saved_state(dir.path());
    EXPECT_EQ(saved.settings.ui, c.ui_after);
    EXPECT_EQ(saved.settings.uiLang, c.lang_after);
    EXPECT_TRUE(saved.settings.other_keys.contains("look21"));
    EXPECT_EQ(test::read_file(dir / "state.json") != before, c.written);
    EXPECT_EQ(i18n::current_lang(), c.lang_after);
  }
  i18n::set_lang("ru");
}

TEST(Setup, InstallId) {
  struct Case {
    std::string what;
    std::optional<std::string> content;
    std::optional<std::string> kept;  // the id when the file is used as it is
  };
  const std::string id = "0123456789abcdefABCDEF0123456789";
  const std::vector<Case> cases = {
      {"missing", std::nullopt, std::nullopt},
      {"used with blanks and a line break, case kept", "  " + id + "\r\n", id},
      {"31 digits", id.substr(1), std::nullopt},
      {"33 digits", id + "0", std::nullopt},
      {"another character", id.substr(1) + "g", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.content) test::write_file(dir / ".installId", *c.content);
    const auto got = read_or_create_install_id(dir.path());
    if (c.kept) {
      EXPECT_EQ(got, *c.kept);
      EXPECT_EQ(test::read_file(dir / ".installId"), *c.content) << "not rewritten";
    } else {
      EXPECT_EQ(got.size(), 32u);
      EXPECT_EQ(got.find_first_not_of("0123456789abcdef"), std::string::npos);
      EXPECT_EQ(test::read_file(dir / ".installId"), got);
    }
  }
}

TEST(Setup, InstallRecordAndUpdateStatus) {
  TempDir dir;
  const auto exe = dir / "bin" / "zelvora";
  test::write_file(exe, "");
  auto b = start(dir / "data", false, exe);
  EXPECT_EQ(b.controller->install.get(),
            (json::Value{{"packaged", true}, {"installed", false}, {"exe", exe.string()}}));
  EXPECT_EQ(b.controller->update_status.get()["status"], "dev");
  EXPECT_EQ(b.controller->update_status.get()["current"], "2.2.2");
  EXPECT_EQ(b.theme, "system");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "data" / ".installId"));

  test::write_file(dir / "bin" / "uninstall.sh", "");
  EXPECT_TRUE(is_installed(exe));
  EXPECT_EQ(install_record(exe)["installed"], true);
  EXPECT_FALSE(is_installed({}));
  EXPECT_EQ(initial_update_status(true, "2.2.2")["status"], "idle");
}

// The system names the running program by its folder with links resolved; an installed copy names
// itself by the link the installer swaps at an update, so that its autostart entry still starts the
// program after the next one.
TEST(Setup, TheInstalledProgramIsNamedByTheLinkThatLastsAcrossUpdates) {
  TempDir dir;
  namespace fs = std::filesystem;
  const fs::path lib = dir / "lib";
  test::write_file(lib / ".zelvora.Ab3dE6" / "zelvora", "");
  test::write_file(lib / ".zelvora.Zz9yX8" / "zelvora", "");
  test::write_file(lib / "other" / "zelvora", "");
  fs::create_directory_symlink(".zelvora.Ab3dE6", lib / "zelvora");
  struct Case {
    fs::path exe, named;
  };
  const Case cases[] = {
      {lib / ".zelvora.Ab3dE6" / "zelvora", lib / "zelvora" / "zelvora"},
      // A copy the link no longer leads to (replaced while it ran).
      {lib / ".zelvora.Zz9yX8" / "zelvora", lib / ".zelvora.Zz9yX8" / "zelvora"},
      // Not a folder of the installer's.
      {lib / "other" / "zelvora", lib / "other" / "zelvora"},
      {"/nowhere/.zelvora.Ab3dE6/zelvora", "/nowhere/.zelvora.Ab3dE6/zelvora"},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(launch_path(c.exe), c.named) << c.exe;
}

TEST(Setup, AnUpdateThatFailedToInstallIsShownAndToldOnce) {
  TempDir dir;
  test::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
  test::write_file(dir / "cache" / "zelvora-updater" / "installing", "2.3.0|abc=\n");
  test::write_file(dir / "cache" / "zelvora-updater" / "install-failed", "2.3.0\nthe installer is damaged\n");
  auto host = std::make_shared<test::FakeHost>();
  auto b = setup_backend({dir / "data", std::nullopt, "2.2.2"}, host, "/nowhere/zelvora", true).value();
  App app;
  app.state.data_dir = dir / "data";
  app.state.controller.set(b.controller);
  setup_updater(app, "2.2.2", b.install_id, true);
  // In English, as a state without a language starts; the installer's own words stay in the log.
  const std::string told = "Update 2.3.0 didn't install: the installer stopped at an error";
  EXPECT_EQ(b.controller->update_status.get()["status"], "error");
  EXPECT_EQ(b.controller->update_status.get()["error"], told);
  // The page is there (twice: it reloads after a language change): one toast.
  announce_install_failure(app);
  announce_install_failure(app);
  b.controller->flush_host();
  EXPECT_EQ(host->payloads("toast"), (std::vector<json::Value>{{{"text", told}, {"kind", "error"}}}));
}

TEST(Setup, ADamagedStateIsToldOnceInTheUsersLanguageWhenTheWindowIsSeen) {
  struct Case {
    const char* what;
    std::optional<std::string> copy_lang;  // none: no daily copy
    std::string told;                      // after the two paths
  };
  const Case cases[] = {
      {"from a daily copy, in its language", "ru", ". Библиотека восстановлена из резервной копии за 2025-03-14."},
      // A state that starts empty speaks English, as a first start does.
      {"without a copy", std::nullopt, ". There is no intact backup, so the library starts empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto data = dir / "data";
    if (c.copy_lang) {
      library::State copy = library::default_state();
      copy.settings.uiLang = c.copy_lang;
      test::write_file(data / "backups" / "state-2025-03-14.json", library::state_to_text(copy));
    }
    test::write_file(data / "state.json", "{\"v\": 1,}");
    auto host = std::make_shared<test::FakeHost>();
    testing::internal::CaptureStderr();
    auto b = setup_backend({data, std::nullopt, "2.2.2"}, host, "/nowhere/zelvora", false).value();
    testing::internal::GetCapturedStderr();
    App app;
    app.state.data_dir = data;
    app.state.controller.set(b.controller);
    const auto kept = b.controller->lock_state()->library.recovery->kept;

    // Started in the tray: the page is ready, but nobody sees it yet.
    app.state.ui_ready = true;
    announce_state_recovery(app);
    b.controller->flush_host();
    EXPECT_TRUE(host->payloads("toast").empty());
    // The window shows; the page reloads after a language change and reports ready again.
    app.state.window_shown = true;
    announce_state_recovery(app);
    announce_state_recovery(app);
    b.controller->flush_host();
    const std::string text =
        c.copy_lang
            ? "Файл " + (data / "state.json").string() + " повреждён и не читается. Он сохранён как " + kept.string()
            : (data / "state.json").string() + " is damaged and can't be read. It was kept as " + kept.string();
    EXPECT_EQ(host->payloads("toast"), (std::vector<json::Value>{{{"text", text + c.told}, {"kind", "error"}}}));
  }
  i18n::set_lang("ru");
}

// Every entry below a folder with its content, folders included.
std::map<std::string, std::string> entries_of(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out[it->path().lexically_relative(folder).string()] = it->is_directory() ? "/" : test::read_file(it->path());
  return out;
}

// Without its state the cleanup would not know what the program placed, and would save the defaults
// over the library: it ends at once with the reason, in the library's last known language.
TEST(Setup, ACleanupRunOnAStateThatCannotBeReadEndsWithTheReasonAndChangesNothing) {
  struct Case {
    std::optional<std::string> copy_lang;  // the daily copy's; none: no copy, English
    std::string told;
  };
  const Case cases[] = {
      {std::nullopt,
       "Could not read {0}: a folder is in its place. Zelvora did not start: so as not to lose the "
       "library, it changed nothing. Fix the access and start it again.\n"},
      {"ru",
       "Не удалось прочитать файл {0}: на его месте папка. Zelvora не запущена: чтобы не потерять библиотеку, "
       "она ничего не изменила. Исправь доступ и запусти её снова.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copy_lang.value_or("none"));
    TempDir dir;
    const auto data = dir / "data";
    library::State state = library::default_state();
    state.mods.insert_or_assign("m_one", test::store_mod("m_one", "One"));
    state.order = {"m_one"};
    test::write_data_dir(data, state);
    if (c.copy_lang) {
      state.settings.uiLang = c.copy_lang;
      test::write_file(data / "backups" / "state-2025-03-14.json", library::state_to_text(state));
    }
    std::filesystem::remove(data / "state.json");
    test::write_file(data / "state.json" / "what.txt", "a folder where the file should be");
    const auto before = entries_of(data);

    test::ScopedEnv data_var("ZELV_DATA_DIR", data.string());
    test::ScopedEnv game_var("ZELV_GAME_DIR", std::nullopt);
    std::string arg0 = "zelvora", arg1 = "--cleanup-game";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    testing::internal::CaptureStderr();
    const int code = run(2, argv);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, 1);
    const std::string file = (data / "state.json").string();
    std::string told = c.told;
    told.replace(told.find("{0}"), 3, file);
    EXPECT_TRUE(err.ends_with(told)) << err;
    EXPECT_EQ(entries_of(data), before);
  }
  i18n::set_lang("ru");
}

TEST(Setup, ClearCacheMarker) {
  TempDir dir;
  const auto data = dir / "data", cache = dir / "cache" / "webview";
  test::write_file(cache / "x", "1");
  clear_cache_if_marked(data, cache);
  EXPECT_TRUE(std::filesystem::exists(cache / "x")) << "no marker, nothing cleared";
  test::write_file(data / ".clear-cache", "");
  clear_cache_if_marked(data, cache);
  EXPECT_FALSE(std::filesystem::exists(cache));
  EXPECT_FALSE(std::filesystem::exists(data / ".clear-cache"));
  // A folder of that name stays, and the cache is cleared again at every start while it does.
  std::filesystem::create_directories(data / ".clear-cache" / "sub");
  test::write_file(cache / "y", "1");
  clear_cache_if_marked(data, cache);
  EXPECT_FALSE(std::filesystem::exists(cache));
  EXPECT_TRUE(std::filesystem::is_directory(data / ".clear-cache"));
}

}  // namespace
}  // namespace zelv::app

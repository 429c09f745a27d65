/*
 * Tests the plain-text diagnostics, the masking of personal data and the support-report archive.
 * DiagnosticsFixture adds a FakeShell and a dispatcher with the window methods bound to it, so
 * clipboard writes and folder reveals can be read back. ReportFixture points HOME, USER and the
 * downloads folder into the temporary folder and plugs in a fixed view to mask. Those tests open
 * the written zip and compare each entry against scrub_user_paths and local_personal_data. Failure
 * tests force the write or the final rename to fail and check that no file is left behind.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <zip.h>

#include <ctime>
#include <map>

#include "controller/tools/diagnostics.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "controller/tools/window_methods.hpp"
#include "core/categories/categories.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/importer/zip.hpp"
#include "fixture.hpp"
#include "i18n/i18n.hpp"
#include "platform/system_info.hpp"
#include "support/fake_shell.hpp"
#include "support/library_store.hpp"
#include "support/scoped_env.hpp"

using namespace zelv;
using namespace zelv::controller;
namespace fs = std::filesystem;

namespace {

// The language is set to ru, so all expected texts are the Russian ones.
struct DiagnosticsFixture : test::ControllerFixture {
  std::shared_ptr<test::FakeShell> shell = std::make_shared<test::FakeShell>();
  std::unique_ptr<Dispatcher> d;

  DiagnosticsFixture() {
    i18n::set_lang("ru");
    MethodTable table = build_method_table();
    register_window_methods(table, shell);
    d = std::make_unique<Dispatcher>(std::move(table), [this] { return ctl; });
  }

  // The call sends no arguments and flushes the host, so toasts show up at once.
  json::Value call(std::string_view method) {
    auto answer = d->api_task(method, json::Value::array());
    EXPECT_TRUE(answer.has_value()) << method;
    ctl->flush_host();
    return answer ? *answer : json::Value();
  }
};

// With nothing set, each field shows its empty form, and the text ends at the mod-list heading
// with no trailing newline.
TEST(Diagnostics, WithoutGameFolderOrMods) {
  DiagnosticsFixture f;
  EXPECT_EQ(f.call("copyDiagnostics"), json::Value(true));
  ASSERT_EQ(f.shell->clipboard.size(), 1u);
  // The first line holds the version and toolkit, and the second holds the machine's OS version.
  EXPECT_EQ(f.shell->clipboard[0], "Zelvora 2.2.2 (WebKitGTK)\n" + platform::os_version() +
                                       "\n"
                                       "Dota: не найдена\n"
                                       "Папка модов: —\n"
                                       "Способ: через язык (english, нужен ?)\n"
                                       "Параметр запуска в порядке: —\n"
                                       "Английский текст: —\n"
                                       "gameinfo подключён: нет\n"
                                       "Dota запущена: нет\n"
                                       "Ожидают применения: нет\n"
                                       "Профиль: Основной\n"
                                       "Параметры запуска: —\n"
                                       "Ошибка: нет\n"
                                       "\n"
                                       "Моды (сверху — главнее):");
}

TEST(Diagnostics, StatusLaunchOptionAndMods) {
  DiagnosticsFixture f;
  {
    auto st = f.ctl->lock_state();
    auto& s = st->library.state;
    for (auto [id, name, cat, size] :
         {std::tuple{"m_a", "Alpha", "huds", 2048}, std::tuple{"m_b", "Beta", "other", 5}}) {
      auto mod = test::store_mod(id, name, cat);
      mod.size = static_cast<std::uint64_t>(size);
      s.mods.insert_or_assign(id, mod);
      s.order.push_back(id);
    }
    s.profiles[0].enabled = {"m_b"};
    s.englishFix = library::EnglishFix{"sig", 12, 0, 0, 0};
    auto& status = st->status;
    status.gameDir = "/g/game";
    status.running = true;
    status.pending = true;
    status.error = "boom";
    // Each user's launch options are joined with " | ", and an empty one is shown as (пусто).
    status.launchOptions = {{"111", "-language russian", 0}, {"222", "", 0}};
    // The first option is the one shown as needed and gives the dota_dutch mod folder; the second
    // is the one shown as set.
    status.launch = language::LaunchState{"-language dutch", "-language russian", "russian", false, false};
  }
  const std::string text = diagnostics_text(*f.ctl);
  // The comparison starts at "Dota: " to skip the version and OS lines, which differ between
  // machines.
  const std::string tail = text.substr(text.find("Dota: "));
  EXPECT_EQ(tail,
            "Dota: /g/game\n"
            "Папка модов: /g/game/dota_dutch\n"
            "Способ: через язык (english, нужен -language dutch)\n"
            "Параметр запуска в порядке: нет (стоит -language russian)\n"
            "Английский текст: 12 файлов\n"
            "gameinfo подключён: нет\n"
            "Dota запущена: да\n"
            "Ожидают применения: да\n"
            "Профиль: Основной\n"
            "Параметры запуска: -language russian | (пусто)\n"
            "Ошибка: boom\n"
            "\n"
            "Моды (сверху — главнее):\n"
            "1. [выкл] Alpha — " +
                categories::display_name("huds") +
                ", 2 КБ\n"
                "2. [вкл] Beta — " +
                categories::display_name("other") + ", 5 Б");

  // The gameinfo mount; a check without a language option; the option in order.
  {
    auto st = f.ctl->lock_state();
    st->library.state.settings.mount = "gameinfo";
    st->status.patched = true;
    // Without a set option, the line reads a bare "нет" with no "стоит" part.
    st->status.launch->given.reset();
  }
  std::string g = diagnostics_text(*f.ctl);
  EXPECT_NE(g.find("\nСпособ: через gameinfo.gi\n"), std::string::npos) << g;
  EXPECT_NE(g.find("\nПараметр запуска в порядке: нет\n"), std::string::npos) << g;
  EXPECT_NE(g.find("\ngameinfo подключён: да\n"), std::string::npos) << g;
  // With ok set, the same line turns to "да".
  f.ctl->lock_state()->status.launch->ok = true;
  g = diagnostics_text(*f.ctl);
  EXPECT_NE(g.find("\nПараметр запуска в порядке: да\n"), std::string::npos) << g;
}

TEST(ScrubUserPaths, MasksProfileUsersAndSteamIds) {
  struct Case {
    std::string text, want;
  };
  // The fields are the profile folder, the names to mask and the Steam ids.
  const PersonalData who{R"(C:\Users\Ann)", {"Ann", "Анна", "Jo"}, {"123456789", "77"}};
  // The profile folder is masked in forward, back and JSON-doubled slashes. Names are masked
  // case-insensitively only as whole words, so "Annette", "Ann_1" and "xAnn" stay. Listed ids and
  // ids after userdata are masked, while 1234567890, the listed 77 and 77777 stay.
  const std::vector<Case> cases{
      {R"({"dir": "C:\\Users\\Ann\\AppData"})", R"({"dir": "%USERPROFILE%\\AppData"})"},
      {"log C:/Users/Ann/x and C:\\Users\\Ann\\y", "log %USERPROFILE%/x and %USERPROFILE%\\y"},
      {"ann said, ANN: Annette (Ann_1) xAnn", "<user> said, <user>: Annette (Ann_1) xAnn"},
      {"Анна и анна, но не Аннушка; АННА.", "<user> и <user>, но не Аннушка; <user>."},
      {"Jo and jo stay", "Jo and jo stay"},
      {"user 123456789 at /steam/userdata/42/config and userdata\\\\987\\\\x, 1234567890",
       "user <steam-id> at /steam/userdata/<steam-id>/config and userdata\\\\<steam-id>\\\\x, 1234567890"},
      {"id 76561198000000001 and 77 and 77777", "id <steam-id> and 77 and 77777"},
  };
  for (const auto& c : cases) EXPECT_EQ(scrub_user_paths(c.text, who), c.want) << c.text;

  // A profile of 3 bytes or fewer and a name of 1 or 2 bytes are never masked.
  EXPECT_EQ(scrub_user_paths("C:\\x C:\\\\y Al", PersonalData{"C:\\", {"Al"}, {}}), "C:\\x C:\\\\y Al");
  EXPECT_EQ(scrub_user_paths("/home/bob/x", PersonalData{"/home/bob", {}, {}}), "%USERPROFILE%/x");
}

// The members of a zip archive in order, with their content.
std::vector<std::pair<std::string, std::string>> zip_contents(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> out;
  auto listing = importer::open_zip(path);
  EXPECT_TRUE(listing) << (listing ? "" : listing.error().text);
  if (!listing) return out;
  for (const auto& e : listing->entries) {
    auto text = importer::read_zip_entry(listing->archive.get(), e, 1 << 20);
    out.emplace_back(e.path, text ? *text : "<unreadable>");
  }
  return out;
}

// The environment members depend on home and downloads, which are declared before them and so are
// set first; each variable is restored when the fixture ends.
struct ReportFixture : DiagnosticsFixture {
  fs::path home = dir / "home";
  fs::path downloads = home / "Downloads";
  test::ScopedEnv home_var{"HOME", home.string()};
  test::ScopedEnv user_var{"USER", "ann"};
  test::ScopedEnv downloads_var{"XDG_DOWNLOAD_DIR", downloads.string()};

  ReportFixture() {
    fs::create_directories(home);
    DeadlineActions actions;
    // The fixed view carries a user name, a listed Steam id and home paths, so every masking rule
    // shows up in the report.
    actions.view_text = [this](ControllerState&) {
      json::Value view = *json::parse(R"({
        "version": "2.2.2",
        "mods": [{"id": "m_1", "name": "Ann's hat", "category": "heroes", "enabled": true, "size": 10,
                  "fileCount": 2, "source": {"type": "file", "name": "x"}, "updatable": false,
                  "health": {"verdict": "changed", "present": 1}, "merged": false, "overflow": false,
                  "image": "http://x/library/m_1/preview.png", "heroes": ["axe"]},
                 {"name": "Bare"}],
        "profiles": [{"id": "main", "name": "Основной", "builtin": false, "count": 1}],
        "activeProfile": "main",
        "settings": {"gameDir": null, "theme": "system", "favorites": ["a"]},
        "status": {"gameDir": null, "launchOptions": [{"user": "123456789", "launchOptions": "", "mtimeMs": 1}]},
        "tasks": [], "update": {"state": "idle"},
        "totals": {"mods": 2, "enabled": 1, "size": 10, "conflicts": 0, "health": 1}})");
      // The game folder is set here, after parsing, because the temporary home folder is only
      // known at run time.
      view["status"]["gameDir"] = (home / "steam" / "game").string();
      view["settings"]["gameDir"] = (home / "steam" / "game").string();
      return view.dump();
    };
    ctl->set_deadline_actions(actions);
  }
};

TEST(SupportReport, ArchiveInDownloadsWithMaskedReportAndLogTails) {
  ReportFixture f;
  // A large log whose tail names the user, a small one, and a folder that is no log.
  std::string big(300'000, 'x');
  const std::string tail_text = "\nopened " + (f.home / "game").string() + " for ann, not Annette\n";
  big.replace(big.size() - tail_text.size(), tail_text.size(), tail_text);
  // This "ann" lies outside the kept tail, so no masked form of it may appear.
  big.replace(10, 3, "ann");  // before the tail: never read
  test::write_file(f.dir / "logs" / "app.log", big);
  test::write_file(f.dir / "logs" / "small.log", std::string(100, 's'));
  // A folder under logs is not a log and must not become an archive entry.
  fs::create_directories(f.dir / "logs" / "old");

  json::Value answer = f.call("supportReport");
  ASSERT_EQ(answer["ok"], true) << answer;
  const fs::path path(answer["path"].get<std::string>());
  EXPECT_EQ(path.parent_path(), f.downloads);
  // The name ends in eight digits, a dash and four digits.
  EXPECT_TRUE(RE2::FullMatch(path.filename().string(), R"(Zelvora-report-\d{8}-\d{4}\.zip)")) << path;
  EXPECT_EQ(f.shell->revealed, std::vector<fs::path>{path});
  EXPECT_EQ(f.host->payloads("toast").back(),
            (json::Value{{"text", "Отчёт сохранён в «Загрузки»"}, {"kind", "success"}}));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.downloads), fs::directory_iterator()), 1) << "no .part is left";

  auto members = zip_contents(path);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].first, "report.json");
  std::map<std::string, std::string> logs(members.begin() + 1, members.end());
  // The expected masking uses the machine's data plus the Steam id from the view's launch options.
  const PersonalData who = [&] {
    PersonalData p = local_personal_data();
    p.steam_ids = {"123456789"};
    return p;
  }();
  EXPECT_EQ(logs.at("logs/small.log"), std::string(100, 's'));
  const std::string& app = logs.at("logs/app.log");
  // Only the last kReportLogTail bytes of the large log are kept, then masked.
  EXPECT_EQ(app, scrub_user_paths(big.substr(big.size() - kReportLogTail), who));
  EXPECT_TRUE(app.ends_with("\nopened %USERPROFILE%/game for <user>, not Annette\n")) << app.substr(app.size() - 80);

  auto report = json::parse(members[0].second);
  ASSERT_TRUE(report);
  EXPECT_TRUE(members[0].second.starts_with("{\n  \"app\": \"2.2.2\",\n")) << "two spaces per level";
  std::vector<std::string> keys;
  for (const auto& [k, v] : report->items()) keys.push_back(k);
  // The view's tasks are left out of the report, and "windows" is added.
  EXPECT_EQ(keys, (std::vector<std::string>{"app", "windows", "createdAt", "status", "totals", "settings", "profiles",
                                            "activeProfile", "update", "mods"}));
  EXPECT_EQ((*report)["windows"], windows_version());
  EXPECT_EQ((*report)["status"]["gameDir"], "%USERPROFILE%/steam/game");
  EXPECT_EQ((*report)["status"]["launchOptions"][0]["user"], "<steam-id>");
  // Of the settings, only gameDir and theme remain, so favorites is dropped.
  EXPECT_EQ((*report)["settings"], (json::Value{{"gameDir", "%USERPROFILE%/steam/game"}, {"theme", "system"}}));
  // The id, image and heroes are dropped, the source is cut to its type and health to its verdict,
  // and the name is masked because USER is ann.
  EXPECT_EQ((*report)["mods"][0], *json::parse(R"({"name": "<user>'s hat", "category": "heroes", "enabled": true,
      "size": 10, "fileCount": 2, "source": "file", "updatable": false, "health": "changed", "merged": false,
      "overflow": false})"));
  EXPECT_EQ((*report)["mods"][1]["name"], "Bare");
  // A mod with no source gets null rather than losing the key.
  EXPECT_TRUE((*report)["mods"][1]["source"].is_null());
  // Neither the raw Steam id nor the home path may appear anywhere in the report text.
  EXPECT_EQ(members[0].second.find("123456789"), std::string::npos);
  EXPECT_EQ(members[0].second.find(f.home.string()), std::string::npos);

  // Each entry deflated and stamped with the zip format's earliest time.
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
  ASSERT_TRUE(za);
  for (zip_uint64_t i = 0; i < 3; ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    std::tm tm{};
    localtime_r(&st.mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 1980);
    // tm_mon counts from 0 and tm_mday from 1, so a sum of 1 means January 1 at 00:00.
    EXPECT_EQ(tm.tm_mon + tm.tm_mday + tm.tm_hour + tm.tm_min, 1);
  }
  // The archive was only read, so it is closed without writing.
  zip_discard(za);
}

TEST(SupportReport, WithoutLogsHoldsOnlyTheReport) {
  ReportFixture f;
  // This calls support_report directly, so no toast is flushed; only the archive is checked.
  json::Value answer = support_report(*f.ctl);
  ASSERT_EQ(answer["ok"], true);
  auto members = zip_contents(answer["path"].get<std::string>());
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].first, "report.json");
}

TEST(SupportReport, AFailureLeavesNoFileAndSaysSo) {
  ReportFixture f;
  // Downloads is a file: nothing can be written under it.
  test::write_file(f.downloads, "not a folder");
  json::Value answer = f.call("supportReport");
  ASSERT_EQ(answer["ok"], false);
  ASSERT_TRUE(answer["error"].is_string());
  EXPECT_FALSE(answer["error"].get<std::string>().empty());
  EXPECT_EQ(f.host->payloads("toast").back(), (json::Value{{"text", answer["error"]}, {"kind", "error"}}));
  EXPECT_TRUE(f.shell->revealed.empty());
  // The home folder holds only the Downloads file, so no archive was written beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.home), fs::directory_iterator()), 1);

  // The finished archive cannot be put in place: the partial file is deleted, nothing is left.
  fs::remove(f.downloads);
  // Only the rename of the finished .zip fails, with the device reported full.
  fsutil::test_hooks::set_fault_hook([](fsutil::test_hooks::Op op, const fs::path& p) {
    if (op == fsutil::test_hooks::Op::Rename && p.extension() == ".zip")
      return std::make_error_code(std::errc::no_space_on_device);
    return std::error_code{};
  });
  answer = support_report(*f.ctl);
  // The hook is cleared at once, so later file operations behave normally.
  fsutil::test_hooks::set_fault_hook(nullptr);
  // The error's own message, not the short text the game-file errors get.
  const std::string message = fsutil::to_fs_error(std::make_error_code(std::errc::no_space_on_device)).text;
  // A failure answer holds only ok and error, with no path.
  EXPECT_EQ(answer, (json::Value{{"ok", false}, {"error", message}}));
  // is_empty would throw on a missing folder, so Downloads was created again, yet neither the
  // archive nor its partial file is left in it.
  EXPECT_TRUE(fs::is_empty(f.downloads));
}

}  // namespace

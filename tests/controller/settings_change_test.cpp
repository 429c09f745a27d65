/*
 * Tests how settings patches are cleaned (clean_settings_patch) and what the "updateSettings" call
 * does with them. The call merges the patch, saves state.json, answers with the whole settings and
 * passes changes to the shell through a SettingsEffects object, which a recording double captures
 * here. Further cases cover syncs after connection changes, the notification switch, save failures
 * and the desktop autostart entry written under XDG_CONFIG_HOME.
 */
#include "controller/runtime/settings_patch.hpp"
#include "controller/wiring/settings_change.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controller/runtime/autostart.hpp"
#include "core/library/settings_record.hpp"
#include "data_fixture.hpp"
#include "platform/autostart.hpp"
#include "support/scoped_env.hpp"

namespace zelv::controller {
namespace {
namespace fs = std::filesystem;
using json::Value;
using test::args;

Value parse(const char* text) { return Value::parse(text); }

TEST(SettingsPatch, KeepsOnlyAcceptedKeysAndValues) {
  struct Case {
    const char* patch;
    const char* clean;
  };
  // Counts 294 letters plus "/x.yml", which makes 300 characters after the scheme; the next URL is
  // one longer and is refused.
  const std::string url300 = "https://" + std::string(294, 'a') + "/x.yml";  // 300 after the scheme
  const std::string url301 = "https://" + std::string(295, 'a') + "/x.yml";
  const Case cases[] = {
      {R"({})", R"({})"},
      // Switches take the truth value of anything.
      {R"({"autostart": "no", "liquid": 0, "closeToTray": null, "onboarded": [], "usageStats": 0.5,
           "autoUpdateMods": "", "newsNotify": {}})",
       R"({"liquid": false, "closeToTray": false, "autostart": true, "newsNotify": true, "onboarded": true,
           "usageStats": true, "autoUpdateMods": false})"},
      // Choices only from their lists, byte for byte.
      {R"({"theme": "blue", "ui": "glass", "wallpaper": "Ocean", "accent": "teal", "uiLang": "de", "mount": "gameinfo"})",
       R"({"ui": "glass", "accent": "teal", "mount": "gameinfo"})"},
      // The game folder and the mods folder are never set this way.
      {R"({"gameDir": "/tmp", "modFolder": "dota_x", "unknown": 1})", R"({})"},
      {R"({"gameLang": "russian"})", R"({"gameLang": "russian"})"},
      {R"({"gameLang": "klingon"})", R"({})"},
      {R"({"gameLang": 3})", R"({})"},
      // Update server: trimmed, empty gives the built-in one, https or a loopback http only.
      {R"({"updateUrl": "   "})", R"({"updateUrl": null})"},
      {R"({"updateUrl": 5})", R"({"updateUrl": null})"},
      {R"({"updateUrl": " HTTPS://Updates.Example.org/z/ "})", R"({"updateUrl": "HTTPS://Updates.Example.org/z/"})"},
      {R"({"updateUrl": "http://127.0.0.1:8790/"})", R"({"updateUrl": "http://127.0.0.1:8790/"})"},
      {R"({"updateUrl": "http://localhost/feed/"})", R"({"updateUrl": "http://localhost/feed/"})"},
      {R"({"updateUrl": "http://[::1]:8080/"})", R"({"updateUrl": "http://[::1]:8080/"})"},
      {R"({"updateUrl": "http://updates.example.org/"})", R"({})"},
      {R"({"updateUrl": "http://127.0.0.1.example.org/"})", R"({})"},
      {R"({"updateUrl": "ftp://updates.example.org/"})", R"({})"},
      {R"({"updateUrl": "https://a b.org/"})", R"({})"},
      {R"({"updateUrl": "https://ab"})", R"({})"},
      // Favourites: strings of 1 to 200 bytes, others skipped; anything but a list is dropped.
      {R"({"favorites": "a"})", R"({})"},
      {R"({"favorites": []})", R"({"favorites": []})"},
  };
  // Each patch is cleaned and compared with its expected result, and a failure names the patch.
  for (const auto& c : cases) EXPECT_EQ(clean_settings_patch(parse(c.patch)), parse(c.clean)) << c.patch;

  EXPECT_EQ(clean_settings_patch(Value{{"updateUrl", url300}}), (Value{{"updateUrl", url300}}));
  EXPECT_EQ(clean_settings_patch(Value{{"updateUrl", url301}}), Value::object());

  const std::string long201(201, 'x');
  const std::string long200(200, 'y');
  // The 201-byte string, the empty string, the number and the null are skipped, while "a" and the
  // 200-byte string are kept in order.
  EXPECT_EQ(clean_settings_patch(Value{{"favorites", Value::array({long201, "", 5, "a", long200, nullptr})}}),
            (Value{{"favorites", Value::array({"a", long200})}}));
  Value many = Value::array();
  // The even numbers are skipped and the odd strings "1" to "2499" are kept, 1250 of them, so 750
  // of the later strings fill the 2000 cap, ending at "10749".
  for (int i = 0; i < 2500; ++i) many.push_back(i % 2 ? Value(std::to_string(i)) : Value(i));
  for (int i = 0; i < 2500; ++i) many.push_back(std::to_string(10000 + i));
  const Value kept = clean_settings_patch(Value{{"favorites", many}})["favorites"];
  ASSERT_EQ(kept.size(), 2000u);
  EXPECT_EQ(kept[0], "1");
  EXPECT_EQ(kept[1249], "2499");
  EXPECT_EQ(kept[1250], "10000");
}

// Records each effect as text under a mutex; the language effect reads the current language at
// call time, so it shows whether the switch has already happened.
class RecordingEffects : public SettingsEffects {
 public:
  void apply_theme(std::string_view theme) override { add("theme " + std::string(theme)); }
  void update_server_changed() override { add("server"); }
  void ui_lang_changed() override { add("lang " + i18n::current_lang()); }
  // Returns a copy taken under the lock, so readers never see the vector while another thread adds
  // to it.
  std::vector<std::string> calls() {
    std::lock_guard l(m_);
    return calls_;
  }

 private:
  void add(std::string s) {
    std::lock_guard l(m_);
    calls_.push_back(std::move(s));
  }
  std::mutex m_;
  std::vector<std::string> calls_;
};

// Wraps a data-folder controller with the recording effects installed; update sends a patch to
// "updateSettings", and stored reads the in-memory settings.
struct SettingsRun : test::DataFolderController {
  std::shared_ptr<RecordingEffects> effects = std::make_shared<RecordingEffects>();
  explicit SettingsRun(const library::State& state = library::default_state()) : DataFolderController(state) {
    ctl->settings_effects.set(effects);
  }
  Value update(Value patch) { return call("updateSettings", args(std::move(patch))); }
  Value stored() { return library::settings_to_value(ctl->lock_state()->library.state.settings); }
};

TEST(UpdateSettings, MergesSavesAndAnswersTheWholeSettings) {
  SettingsRun run;
  // Even an empty patch rewrites state.json and asks for a view.
  fs::remove(run.dir.path() / "state.json");
  Value answer = run.update(Value::object());
  EXPECT_TRUE(fs::exists(run.dir.path() / "state.json"));
  EXPECT_TRUE(run.view_requested());
  EXPECT_FALSE(run.sync_scheduled());
  EXPECT_EQ(answer, run.stored());
  // The answer is the full record, starting with gameDir.
  EXPECT_EQ(answer.begin().key(), "gameDir");

  // New extra keys go after the others in the order examined; a key present keeps its place.
  run.update(parse(R"({"favorites": ["x"], "accent": "red", "usageStats": false, "theme": "dark"})"));
  // modFolder is in this patch but is refused, so it stays dota_123.
  answer = run.update(parse(R"({"usageStats": true, "modFolder": "dota_x"})"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : answer.items()) keys.push_back(k);
  const std::vector<std::string> tail(keys.end() - 3, keys.end());
  // Keys that were added later go last, and usageStats keeps its earlier place even though this
  // patch sets it again.
  EXPECT_EQ(tail, (std::vector<std::string>{"usageStats", "accent", "favorites"}));
  EXPECT_EQ(answer["theme"], "dark");
  EXPECT_EQ(answer["usageStats"], true);
  EXPECT_EQ(answer["modFolder"], "dota_123");
  EXPECT_EQ(library::settings_to_value(run.saved().settings), answer);
}

TEST(UpdateSettings, ConnectionChangeRechecksAndSyncsAtOnce) {
  struct Case {
    const char* patch;
    bool sync;
  };
  // The defaults are the language mount and the english language, so only a real change to a valid
  // value schedules a sync; german2 is refused.
  const Case cases[] = {
      {R"({"mount": "language"})", false},  // unchanged
      {R"({"mount": "gameinfo"})", true},    {R"({"gameLang": "english"})", false}, {R"({"gameLang": "german"})", true},
      {R"({"gameLang": "german2"})", false}, {R"({"theme": "dark"})", false},
  };
  for (const auto& c : cases) {
    SettingsRun run;
    // With the clock fixed at 5000, a sync due at that same instant is an immediate one.
    run.clock.set(5000);
    run.update(parse(c.patch));
    const auto sync = run.ctl->deadlines.get().sync;
    EXPECT_EQ(sync.has_value(), c.sync) << c.patch;
    if (!sync) continue;
    EXPECT_EQ(sync->at, test::FakeClock::at(5000)) << c.patch;
    EXPECT_FALSE(sync->notify);
    EXPECT_TRUE(sync->pass_through);
    // A non-zero time shows that the launch options were checked again.
    EXPECT_GT(run.ctl->lock_state()->upkeep.launch_checked_at_ms, 0) << c.patch;
  }
}

TEST(UpdateSettings, NamedKeysReachTheShellFromTheStoredValue) {
  struct Case {
    const char* patch;
    std::vector<std::string> calls;
    const char* lang_after;
  };
  // The interface starts in English.
  const Case cases[] = {
      {R"({"theme": "light"})", {"theme light"}, "en"},
      {R"({"theme": "blue"})", {"theme system"}, "en"},  // refused, but the current theme is applied again
      {R"({"updateUrl": "ftp://x.org/"})", {"server"}, "en"},
      {R"({"updateUrl": ""})", {"server"}, "en"},
      {R"({"uiLang": "en"})", {}, "en"},
      {R"({"uiLang": "ru"})", {"lang ru"}, "ru"},
      {R"({"uiLang": "fr"})", {}, "en"},
      {R"({"liquid": false, "accent": "red"})", {}, "en"},
  };
  for (const auto& c : cases) {
    library::State state = library::default_state();
    state.settings.uiLang = "en";
    SettingsRun run(state);
    // The language is global, so it is reset for each case after the "ru" case has switched it.
    i18n::set_lang("en");
    run.update(parse(c.patch));
    EXPECT_EQ(run.effects->calls(), c.calls) << c.patch;
    EXPECT_EQ(i18n::current_lang(), c.lang_after) << c.patch;
  }
}

TEST(UpdateSettings, LanguageSwitchMakesTheStatusMessageAgain) {
  struct Case {
    std::optional<std::string> error;
    const char* patch;
    bool sync;
  };
  // A language switch schedules a sync only when there is a status error whose text must be made
  // again; no error or an unchanged language means no sync.
  const Case cases[] = {
      {"Couldn't build the English texts: x", R"({"uiLang": "ru"})", true},
      {std::nullopt, R"({"uiLang": "ru"})", false},
      {"Couldn't build the English texts: x", R"({"uiLang": "en"})", false},  // no change
  };
  for (const auto& c : cases) {
    SettingsRun run;
    i18n::set_lang("en");
    run.ctl->lock_state()->status.error = c.error;
    run.clock.set(7000);
    run.update(parse(c.patch));
    const auto sync = run.ctl->deadlines.get().sync;
    EXPECT_EQ(sync.has_value(), c.sync) << c.patch;
    if (sync) {
      EXPECT_EQ(sync->at, test::FakeClock::at(7000));
      EXPECT_TRUE(sync->pass_through);
    }
  }
  // Leaves the global interface language at "ru" after the cases have switched it.
  i18n::set_lang("ru");
}

TEST(UpdateSettings, NotificationSwitchTakesEffectAtOnce) {
  SettingsRun run;
  // The value is taken as a truth value and applied to the atomic flag straight away.
  run.update(parse(R"({"notifications": 0})"));
  EXPECT_FALSE(run.ctl->notifications.load());
  run.update(parse(R"({"notifications": "yes"})"));
  EXPECT_TRUE(run.ctl->notifications.load());
}

TEST(UpdateSettings, FailedSaveIsReportedNotAnsweredAsSuccess) {
  SettingsRun run;
  {
    // state.json cannot be written: its folder is a file.
    auto st = run.ctl->lock_state();
    std::ofstream(run.dir.path() / "blocker") << "x";
    // The state path runs through a regular file, so saving it fails.
    st->library.state_path = run.dir.path() / "blocker" / "state.json";
  }
  testing::internal::CaptureStderr();
  const Value answer = run.update(parse(R"({"theme": "dark"})"));
  const std::string err = testing::internal::GetCapturedStderr();
  // The failure is logged on stderr with a "save state: " prefix.
  EXPECT_NE(err.find("save state: "), std::string::npos);
  ASSERT_TRUE(answer.contains("error"));
  const auto toasts = run.toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]["kind"], "error");
  // The error toast and the answer carry the same text.
  EXPECT_EQ(toasts[0]["text"], answer["error"]);
  // The program goes on with the change; the next save writes it.
  EXPECT_EQ(run.stored()["theme"], "dark");
}

// Points XDG_CONFIG_HOME at a temporary folder and unsets APPIMAGE; the default executable path
// contains a space, so the entry text must cope with it.
struct AutostartRun : SettingsRun {
  test::TempDir config;
  test::ScopedEnv config_var{"XDG_CONFIG_HOME", config.path().string()};
  test::ScopedEnv appimage{"APPIMAGE", std::nullopt};
  fs::path entry() const { return config.path() / "autostart" / "zelvora.desktop"; }
  void install(bool installed, const std::string& exe = "/opt/Zel vora/zelvora") {
    ctl->install.set(Value{{"packaged", true}, {"installed", installed}, {"exe", exe}});
  }
};

TEST(Autostart, FollowsTheSettingOnlyInAnInstalledBuild) {
  AutostartRun run;
  run.install(false);
  run.update(parse(R"({"autostart": true})"));
  EXPECT_FALSE(fs::exists(run.entry()));
  // When the build is not installed, the setting is stored but no entry is written.
  EXPECT_EQ(run.stored()["autostart"], true);

  run.install(true);
  run.update(parse(R"({"autostart": "off"})"));  // any non-empty text is true
  ASSERT_TRUE(fs::exists(run.entry()));
  std::ifstream in(run.entry());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, platform::autostart_entry_text("/opt/Zel vora/zelvora"));

  // Moved: the next call names the new place.
  run.install(true, "/new/zelvora");
  // Called directly, set_autostart rewrites the entry with the newly recorded executable path.
  set_autostart(*run.ctl, true);
  std::ifstream again(run.entry());
  const std::string moved((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(moved, platform::autostart_entry_text("/new/zelvora"));

  run.update(parse(R"({"autostart": null})"));
  EXPECT_FALSE(fs::exists(run.entry()));
  // Turning it off when there is no entry raises no error and leaves nothing behind.
  run.update(parse(R"({"autostart": 0})"));  // nothing to remove: silent
  EXPECT_FALSE(fs::exists(run.entry()));
}

TEST(Autostart, ConcurrentChangesLeaveTheEntryAsTheSetting) {
  AutostartRun run;
  run.install(true);
  // In each of 20 rounds, two threads race on and off; whichever lands last, the entry file must
  // match the stored setting.
  for (int round = 0; round < 20; ++round) {
    std::thread on([&] { run.update(parse(R"({"autostart": true})")); });
    std::thread off([&] { run.update(parse(R"({"autostart": false})")); });
    on.join();
    off.join();
    EXPECT_EQ(fs::exists(run.entry()), run.stored()["autostart"].get<bool>()) << round;
  }
}

}  // namespace
}  // namespace zelv::controller

/*
 * Tests the console options at two levels: the pure autoexec functions (the option table, cleaning
 * of the sent choices, clamping and rounding into lines, the cap on commands, and the exact bytes
 * of the rewritten autoexec file), and the consoleSave and consoleGet calls made through a started
 * controller. Cleaning keeps what the user sent as far as it can be read, and only block_lines
 * clamps and rounds; new_file_text decides whether the file changes at all and what it becomes.
 * The controller tests check the file on disk, the controller's in-memory library state and the
 * toasts together.
 */
#include "features/console.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include <filesystem>
#include <string>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "core/autoexec/autoexec.hpp"
#include "core/library/records.hpp"
#include "support/game_fixture.hpp"
#include "support/temp_dir.hpp"

using namespace zelv;

namespace {

namespace fs = std::filesystem;
using json::Value;
using Strings = std::vector<std::string>;

const std::string kBlockStart(autoexec::kHeader);

// Builds the program's block exactly as written: the header, each line after a CRLF, then the end
// marker, without a line break after it.
std::string block(const Strings& lines) {
  std::string out = kBlockStart;
  for (const auto& l : lines) out += "\r\n" + l;
  return out + "\r\n// <<< Zelvora";
}

TEST(ConsoleOptions, TheTableAsThePageReceivesIt) {
  const Value rows = autoexec::options_json();
  ASSERT_EQ(rows.size(), 8u);
  Strings keys;
  for (const auto& r : rows) keys.push_back(r["key"]);
  EXPECT_EQ(keys,
            (Strings{"friendly", "enemy", "heroSize", "runeSize", "creepScale", "fpsMax", "showFps", "selectRing"}));
  EXPECT_EQ(rows[0].dump(), Value::parse(R"({"key":"friendly","convar":"dota_friendly_color","type":"color",
      "def":[255,255,0],"label":"Цвет союзников на миникарте",
      "desc":"Точки союзных героев и их подсветка при наведении"})")
                                .dump());
  EXPECT_EQ(
      rows[2].dump(),
      R"({"key":"heroSize","convar":"dota_minimap_hero_size","type":"range","min":400,"max":1200,"step":50,"def":600,"label":"Размер героев на миникарте","desc":""})");
  // creepScale's limits dumped one after another: min 0.5, max 2.5, step 0.1, default 1.3 give
  // "0.52.50.11.3".
  EXPECT_EQ(rows[4]["min"].dump() + rows[4]["max"].dump() + rows[4]["step"].dump() + rows[4]["def"].dump(),
            "0.52.50.11.3");
  EXPECT_EQ(
      rows[6].dump(),
      R"({"key":"showFps","convar":"cl_showfps","type":"toggle","def":1,"label":"Показывать FPS","desc":"Счётчик кадров в углу экрана"})");
}

TEST(ConsoleOptions, NumberValues) {
  EXPECT_EQ(autoexec::number_value(400).dump(), "400");
  EXPECT_EQ(autoexec::number_value(0.5).dump(), "0.5");
  EXPECT_EQ(autoexec::number_value(-3).dump(), "-3");
  // Too large for an integer, 1e300 comes out as the largest 64-bit value; infinity and NaN come
  // out as null.
  EXPECT_EQ(autoexec::number_value(1e300).dump(), "9223372036854775807");
  EXPECT_TRUE(autoexec::number_value(std::numeric_limits<double>::infinity()).is_null());
  EXPECT_TRUE(autoexec::number_value(std::nan("")).is_null());
}

TEST(ConsoleOptions, ChoicesAreCleanedNotClamped) {
  struct Case {
    const char* sent;
    const char* stored;
  };
  // From these cases, "on" is false only when it is null or missing, while 1, 0, "x" and [] all
  // give true. A showFps value is always stored as 1. A colour keeps its three numbers even when
  // out of range, but any other length falls back to the default. Unreadable numbers fall back to
  // the default or to 0, and "inf" becomes null. Unknown keys, entries that are not objects, and a
  // top level that is not an object are dropped.
  const Case cases[] = {
      {R"({"showFps": {"on": 1}})", R"({"showFps":{"on":true,"value":1}})"},
      {R"({"showFps": {"on": "x", "value": 0}})", R"({"showFps":{"on":true,"value":1}})"},
      {R"({"showFps": {"on": null}})", R"({"showFps":{"on":false,"value":1}})"},
      {R"({"showFps": {}})", R"({"showFps":{"on":false,"value":1}})"},
      {R"({"showFps": {"on": []}})", R"({"showFps":{"on":true,"value":1}})"},
      {R"({"friendly": {"on": true, "value": [300, -5, 12.5]}})", R"({"friendly":{"on":true,"value":[300,-5,12.5]}})"},
      {R"({"friendly": {"on": true, "value": [1, 2]}})", R"({"friendly":{"on":true,"value":[255,255,0]}})"},
      {R"({"enemy": {"on": false, "value": ["12", "x", null]}})", R"({"enemy":{"on":false,"value":[12,0,0]}})"},
      {R"({"enemy": {"on": true, "value": ["inf", "+7", "1e2"]}})", R"({"enemy":{"on":true,"value":[null,7,100]}})"},
      {R"({"heroSize": {"on": true, "value": 10000}})", R"({"heroSize":{"on":true,"value":10000}})"},
      {R"({"fpsMax": {"on": true, "value": "letters"}})", R"({"fpsMax":{"on":true,"value":240}})"},
      {R"({"fpsMax": {"on": true, "value": "nan"}})", R"({"fpsMax":{"on":true,"value":240}})"},
      {R"({"creepScale": {"on": true, "value": "1.26"}})", R"({"creepScale":{"on":true,"value":1.26}})"},
      {R"({"selectRing": {"on": true}, "nope": {"on": true}, "heroSize": 5, "friendly": {"on": 0}})",
       R"({"friendly":{"on":true,"value":[255,255,0]},"selectRing":{"on":true,"value":1}})"},
      {R"([1, 2])", R"({})"},
  };
  for (const auto& c : cases) EXPECT_EQ(autoexec::clean_settings(Value::parse(c.sent)).dump(), c.stored) << c.sent;
}

TEST(ConsoleOptions, LinesAreClampedAndRoundedWhenWritten) {
  struct Case {
    const char* key;
    const char* value;
    const char* line;
  };
  // creepScale is clamped to 2.5 and rounded to one decimal (1.26 gives 1.3, 1.25 gives 1.2).
  // Sizes are clamped to 400..1200 and rounded (612.5 gives 613). Colour parts are clamped to
  // 0..255 and rounded, with null giving 0. enemy's default is 255 0 255, and showFps is written
  // as 1 whatever value was sent.
  const Case cases[] = {
      {"creepScale", "3", "dota_minimap_creep_scale 2.5"},
      {"creepScale", "1.26", "dota_minimap_creep_scale 1.3"},
      {"creepScale", "0.46", "dota_minimap_creep_scale 0.5"},
      {"creepScale", "1.25", "dota_minimap_creep_scale 1.2"},
      {"heroSize", "612.7", "dota_minimap_hero_size 613"},
      {"heroSize", "10000", "dota_minimap_hero_size 1200"},
      {"runeSize", "612.5", "dota_minimap_rune_size 613"},
      {"fpsMax", "\"letters\"", "fps_max 240"},
      {"friendly", "[300, -5, 12.5]", "dota_friendly_color 255 0 13"},
      {"enemy", "[1, 2]", "dota_enemy_color 255 0 255"},
      {"enemy", "[\"inf\", 2.5, 0]", "dota_enemy_color 0 3 0"},
      {"showFps", "0", "cl_showfps 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + std::string(" ") + c.value);
    // Doubled braces are fmt's escape: for heroSize and 612.7 this gives {"heroSize": {"on": true,
    // "value": 612.7}}.
    const Value sent = Value::parse(fmt::format(R"({{"{}": {{"on": true, "value": {}}}}})", c.key, c.value));
    EXPECT_EQ(autoexec::block_lines(autoexec::clean_settings(sent), ""), Strings{c.line});
  }
  // Switched off: no line at all.
  EXPECT_TRUE(
      autoexec::block_lines(autoexec::clean_settings(Value::parse(R"({"showFps": {"on": false}})")), "").empty());
}

TEST(ConsoleOptions, CommandsCapsAndComments) {
  std::string sixty;
  // Sixty commands padded with spaces, each followed by a blank line and a comment line: the
  // comments and blanks are dropped, the rest are trimmed, and only the first 50 are kept.
  for (int i = 0; i < 60; ++i) sixty += fmt::format("  cmd{} \r\n\n// note\n", i);
  const Strings lines = autoexec::block_lines(Value::object(), sixty);
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines.front(), "cmd0");
  EXPECT_EQ(lines.back(), "cmd49");

  std::string long_text;
  for (int i = 0; i < 5000; ++i) long_text += "ы";
  // 5000 two-byte letters are cut to 4000 of them, which is 8000 bytes.
  EXPECT_EQ(autoexec::cut_extra(long_text).size(), 4000u * 2);
  EXPECT_EQ(autoexec::cut_extra("abc"), "abc");
}

TEST(ConsoleFile, ExactBytesAfterASave) {
  const std::string fps_block = block({"cl_showfps 1"});
  const Strings on = {"cl_showfps 1"};
  struct Case {
    const char* name;
    std::optional<std::string> old;
    Strings lines;
    std::optional<std::string> written;  // none: the file is left as it is
  };
  // A file with nothing to remove and nothing to add is left alone. A non-empty file gets one line
  // break even when nothing is switched on. A new block goes last, after one blank line, with a
  // CRLF after it. Removing an old block removes its blank lines too. A header without an end line
  // takes everything after it, and only the first block counts as the program's. Bytes that are
  // not UTF-8 pass through unchanged.
  const Case cases[] = {
      {"missing, nothing on", std::nullopt, {}, std::nullopt},
      {"empty, nothing on", "", {}, std::nullopt},
      {"user text only, nothing on: a line break added", "bind x y\n", {}, "bind x y\n\r\n"},
      {"white space only, nothing on: a line break added", " \n", {}, " \n\r\n"},
      {"only the old block and spaces, nothing on", "\r\n  " + fps_block + "\r\n\r\n", {}, ""},
      {"old block and white space only, file kept empty", " \n" + fps_block, {}, ""},
      {"missing file", std::nullopt, on, fps_block + "\r\n"},
      {"text without a block, LF and bytes that are not UTF-8", "caf\xe9\nbind x y", on,
       "caf\xe9\nbind x y\r\n\r\n" + fps_block + "\r\n"},
      {"saved again", "a\nb\r\n\r\n" + fps_block + "\r\n", on, "a\nb\r\n\r\n" + fps_block + "\r\n"},
      {"block between user lines", "above\r\n\r\n" + block({"fps_max 100"}) + "\r\n\r\n\r\nbelow\r\n", on,
       "above\r\n\r\nbelow\r\n\r\n" + fps_block + "\r\n"},
      {"blank lines left where the block was", "a\n\n" + block({"x"}) + "\n\n\nb", on,
       "a\r\n\r\nb\r\n\r\n" + fps_block + "\r\n"},
      {"a header without an end line", "keep\r\n" + kBlockStart + "\r\nold 1\r\nold 2\r\n", on,
       "keep\r\n\r\n" + fps_block + "\r\n"},
      {"only the first block is ours", block({"one"}) + "\r\nmid\r\n" + block({"two"}) + "\r\n", on,
       "mid\r\n" + block({"two"}) + "\r\n\r\n" + fps_block + "\r\n"},
      {"block removed, user text stays", "top\r\n" + block({"one"}) + "\r\nbottom", {}, "top\r\n\r\nbottom\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(autoexec::new_file_text(c.old, c.lines), c.written);
  }
}

struct ConsoleFixture {
  test::GameFixture f;
  fs::path cfg;
  explicit ConsoleFixture(bool with_game = true) {
    f.start(library::default_state(), with_game);
    cfg = autoexec::cfg_path(f.game());
  }
  // Reads the controller's state in memory, not the file on disk.
  library::State saved() { return f.ctl->lock_state()->library.state; }
};

// consoleSave's arguments: the choices object, then the raw command text.
Value save_args(const char* choices, std::string extra) { return Value::array({Value::parse(choices), extra}); }

TEST(ConsoleSave, WritesTheBlockAndKeepsTheChoices) {
  ConsoleFixture x;
  test::write_file(x.cfg, "bind q quit\n");
  EXPECT_EQ(x.f.call("consoleSave", save_args(R"({"fpsMax": {"on": true, "value": 144.4}})", "  net_graph 1\r\n")),
            Value({{"ok", true}}));
  // The line holds 144 while the stored choice stays 144.4. The command is trimmed in the block
  // but kept raw in the state.
  EXPECT_EQ(test::read_file(x.cfg), "bind q quit\n\r\n\r\n" + block({"fps_max 144", "net_graph 1"}) + "\r\n");
  const auto console = x.saved().console;
  ASSERT_TRUE(console);
  EXPECT_EQ(console->settings.dump(), R"({"fpsMax":{"on":true,"value":144.4}})");
  EXPECT_EQ(console->extra, "  net_graph 1\r\n");
  const auto toasts = x.f.toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]["kind"], "success");

  const Value got = x.f.call("consoleGet");
  EXPECT_EQ(got["settings"], console->settings);
  EXPECT_EQ(got["extra"], console->extra);
  EXPECT_EQ(got["file"], x.cfg.string());
  EXPECT_EQ(got["options"].size(), 8u);
}

TEST(ConsoleSave, Refusals) {
  struct Case {
    const char* name;
    bool with_game;
    std::string extra;
    bool cfg_is_folder;
    const char* toast;
  };
  // Each refusal returns ok false, raises one error toast, saves no choices and leaves the user's
  // file as it was. The folder case gives no fixed text to compare.
  const Case cases[] = {
      {"no game folder", false, "fps_max 60", false, "Dota 2 не найдена"},
      {"end marker in a command", true, "echo // <<< Zelvora", false,
       "Команда не может содержать «// <<< Zelvora» — это метка блока программы"},
      {"header marker in a command", true, "say x // >>> Zelvora y", false,
       "Команда не может содержать «// >>> Zelvora» — это метка блока программы"},
      {"the file cannot be read", true, "fps_max 60", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleFixture x(c.with_game);
    if (c.with_game && !c.cfg_is_folder) test::write_file(x.cfg, "user line\n");
    // Making the cfg path a folder is what makes the read fail.
    if (c.cfg_is_folder) test::write_file(x.cfg / "inside", "x");
    EXPECT_EQ(x.f.call("consoleSave", save_args(R"({"showFps": {"on": true}})", c.extra)), Value({{"ok", false}}));
    const auto toasts = x.f.toasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]["kind"], "error");
    if (c.toast) {
      EXPECT_EQ(toasts[0]["text"], c.toast);
    }
    EXPECT_FALSE(x.saved().console);
    if (c.with_game && !c.cfg_is_folder) {
      EXPECT_EQ(test::read_file(x.cfg), "user line\n");
    }
  }
  // A marker in a comment line never reaches the block: the save goes through.
  ConsoleFixture x;
  EXPECT_EQ(x.f.call("consoleSave", save_args("{}", "// >>> Zelvora\nfps_max 60")), Value({{"ok", true}}));
  EXPECT_EQ(test::read_file(x.cfg), block({"fps_max 60"}) + "\r\n");
}

TEST(ConsoleGet, ExecInLaunchAndNoGameFolder) {
  struct Case {
    std::optional<std::string> current;
    bool exec;
  };
  // True only for "+exec" followed by whitespace (a space, a tab or a no-break space) and then
  // autoexec, in any case and with or without ".cfg". With no launch check, another file name, or
  // no separator, the result is false.
  const Case cases[] = {
      {std::nullopt, false},
      {"-novid +EXEC   AutoExec.cfg", true},
      {"+exec\tautoexec", true},
      {"+exec\xc2\xa0"
       "autoexec",
       true},
      {"+exec other.cfg", false},
      {"+execautoexec", false},
  };
  for (const auto& c : cases) {
    ConsoleFixture x;
    if (c.current) {
      language::LaunchState launch;
      launch.current = *c.current;
      x.f.ctl->lock_state()->status.launch = launch;
    }
    EXPECT_EQ(x.f.call("consoleGet")["execInLaunch"], c.exec) << c.current.value_or("(no check)");
  }
  // Without a game folder there is no file path, and the settings and commands come back empty.
  ConsoleFixture none(false);
  const Value got = none.f.call("consoleGet");
  EXPECT_TRUE(got["file"].is_null());
  EXPECT_EQ(got["settings"], Value::object());
  EXPECT_EQ(got["extra"], "");
}

}  // namespace

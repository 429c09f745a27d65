/*
 * Tests of the texts methods textsSearch, textsList, textsSet and textsRemove, called through the
 * dispatcher over a fake Steam install. The game's pak01 holds English dota and abilities texts
 * and one Russian dota text. use_game points the controller at that game. The tests then read the
 * answers as compact JSON, the game texts cached in the controller state, and the items saved to
 * state.json. They cover plain-text matching, reusing the cache until the language changes, the
 * language of the game in effect, setting and removing replacements with the deadlines these
 * schedule, and awkward values carried through the saved state into the built package.
 */
#include <gtest/gtest.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "core/language/language.hpp"
#include "core/texts/escape.hpp"
#include "core/texts/kv_lines.hpp"
#include "features/texts_package.hpp"
#include "fixture.hpp"
#include "support/fake_steam.hpp"
#include "support/library_store.hpp"
#include "texts/fixture.hpp"

namespace zelv::controller {
namespace {
namespace fs = std::filesystem;

// The value of DOTA_Long: exactly 100 characters, as long as the part of a query that counts.
const std::string kHundredA(100, 'a');

// The texts methods through the dispatcher, over a game whose package holds English and Russian
// texts with escapes and characters that mean something in patterns.
class TextsMethods : public ::testing::Test {
 protected:
  // Members are built in declaration order. tmp must exist before the Steam home and disk under
  // it, and game is installed by steam during construction, before the controller fixture and the
  // dispatcher are made.
  test::TempDir tmp;
  test::IsolatedSteamEnv env{tmp / "home"};
  test::FakeSteam steam{tmp / "disk"};
  fs::path game = steam.install_game(steam.dir(), game_options());
  test::ControllerFixture f;
  // The dispatcher fetches the controller through this lambda on each call.
  Dispatcher d{build_method_table(), [this] { return f.ctl; }};

  static test::FakeGameOptions game_options() {
    test::FakeGameOptions o;
    o.pak01_files = {
        {"resource/localization/dota_english.txt",
         test::loc_text("English",
                        {
                            "\"DOTA_Hello\"\t\"Hello\"",
                            "\"DOTA_Quote\"\t\"Say \\\"hi\\\" to C:\\\\games\\nnow\"",
                            "\"DOTA_Cost\"\t\"Cost (x2) [a.b]\"",
                            "\"DOTA_Axb\"\t\"axb\"",
                            "\"DOTA_Long\"\t\"" + kHundredA + "\"",
                        })},
        {"resource/localization/abilities_english.txt", test::loc_text("English", {"\"DOTA_Blink\"\t\"Blink\""})},
        {"resource/localization/dota_russian.txt", test::loc_text("Russian", {"\"DOTA_Hello\"\t\"Привет\""})},
    };
    return o;
  }

  // As the start-up does: the folder found is stored and named by the status.
  void use_game() {
    // Both fields are set: the stored setting and the folder the status names.
    auto st = f.ctl->lock_state();
    st->library.state.settings.gameDir = game.string();
    st->status.gameDir = game.string();
  }

  // Fails the test when the dispatcher gives no answer, and then returns a null value so the
  // checks can go on.
  json::Value call(std::string_view method, json::Value args = json::Value::array()) {
    auto answer = d.api_task(method, std::move(args));
    EXPECT_TRUE(answer.has_value()) << method;
    return answer ? *answer : json::Value();
  }
  std::string search(std::string_view query) {
    return json::dump_compact(call("textsSearch", json::Value::array({std::string(query)})));
  }
  // original defaults to empty, as for an item whose game text the caller does not pass.
  json::Value set(std::string_view kind, std::string_view key, std::string_view value, std::string_view original = "") {
    return call("textsSet", json::Value::array(
                                {json::Value{{"kind", kind}, {"key", key}, {"value", value}, {"original", original}}}));
  }
  // Returns null when nothing is cached. The pointer is compared to tell a fresh reading of the
  // game from reuse of the cache.
  std::shared_ptr<const texts::GameTexts> cached_texts() {
    auto st = f.ctl->lock_state();
    return st->game_texts ? st->game_texts->texts : nullptr;
  }
  // Reads the items from state.json on disk, not from memory, or an empty list when the saved
  // state has no texts.
  std::vector<library::TextItem> saved_items() {
    auto saved = test::saved_state(f.dir.path());
    return saved.texts ? saved.texts->items : std::vector<library::TextItem>{};
  }
};

TEST_F(TextsMethods, SearchMatchesPlainTextAndReadsTheGameOncePerVersion) {
  // Before use_game no game folder is set, so the search answers the not-found error.
  EXPECT_EQ(search("hello"), R"({"ok":false,"error":"Dota 2 не найдена"})");
  use_game();

  // Too short to search, but the texts are loaded for the next keystroke.
  EXPECT_EQ(search(" H "), R"({"ok":true,"lang":"english","results":[]})");
  const auto loaded = cached_texts();
  ASSERT_TRUE(loaded);
  // The cache is tagged with the signature game_texts_sig gives for this game folder.
  EXPECT_EQ(f.ctl->lock_state()->game_texts->sig, language::game_texts_sig(game));

  // Characters of patterns are plain text.
  EXPECT_EQ(
      search("a.b"),
      R"({"ok":true,"lang":"english","results":[{"kind":"dota","key":"DOTA_Cost","value":"Cost (x2) [a.b]","mine":null}]})");
  EXPECT_EQ(
      search("(X2) ["),
      R"({"ok":true,"lang":"english","results":[{"kind":"dota","key":"DOTA_Cost","value":"Cost (x2) [a.b]","mine":null}]})");
  // No value holds ".*" or "a+" literally, so neither finds anything.
  EXPECT_EQ(search(".*"), R"({"ok":true,"lang":"english","results":[]})");
  EXPECT_EQ(search("a+"), R"({"ok":true,"lang":"english","results":[]})");
  // Escaped values are found and answered unescaped.
  auto found = call("textsSearch", json::Value::array({"say \"HI\""}));
  ASSERT_EQ(found["results"].size(), 1u);
  EXPECT_EQ(found["results"][0]["value"], "Say \"hi\" to C:\\games\nnow");
  // Only the first 100 characters of the query count: these equal the whole value.
  found = call("textsSearch", json::Value::array({kHundredA + std::string(50, 'b')}));
  ASSERT_EQ(found["results"].size(), 1u);
  EXPECT_EQ(found["results"][0]["key"], "DOTA_Long");
  EXPECT_EQ(cached_texts(), loaded);  // no second reading

  // Another game language reads that language's texts.
  f.ctl->lock_state()->library.state.settings.gameLang = "russian";
  EXPECT_EQ(
      search("ПРИВ"),
      R"({"ok":true,"lang":"russian","results":[{"kind":"dota","key":"DOTA_Hello","value":"Привет","mine":null}]})");
  const auto russian = cached_texts();
  // The language change replaced the cached texts with a new object.
  EXPECT_NE(russian, loaded);

  // A damaged package answers its error and leaves the cache as it was.
  test::write_file(game / "dota/pak01_dir.vpk", "not a package");
  found = call("textsSearch", json::Value::array({"привет"}));
  EXPECT_EQ(found["ok"], false);
  EXPECT_FALSE(found["error"].get<std::string>().empty());
  EXPECT_EQ(cached_texts(), russian);
}

// Under the game-folder override the stored folder is another game: its language never counts.
TEST_F(TextsMethods, ListAndSearchTakeTheLanguageOfTheGameInEffect) {
  use_game();
  const fs::path library = tmp / "other" / "steamapps";
  // The other library's manifest names Russian, so an answer of "russian" would mean the stored
  // folder's language was used.
  test::write_file(library / "appmanifest_570.acf", test::appmanifest_570("russian"));
  {
    auto st = f.ctl->lock_state();
    st->library.state.settings.mount = "gameinfo";
    st->library.state.settings.gameDir = (library / "common" / "dota 2 beta" / "game").string();
  }
  EXPECT_EQ(call("textsList")["lang"], "english");
  EXPECT_EQ(call("textsSearch", json::Value::array({"hello"}))["lang"], "english");
}

TEST_F(TextsMethods, SetListAndRemove) {
  use_game();
  EXPECT_EQ(json::dump_compact(call("textsList")), R"({"items":[],"missing":[],"lang":"english"})");

  // Refused arguments change nothing and schedule nothing.
  const json::Value refused[] = {
      json::Value::array({json::Value{{"kind", "Dota"}, {"key", "K"}, {"value", "v"}}}),
      json::Value::array({json::Value{{"kind", "dota"}, {"key", ""}, {"value", "v"}}}),
      json::Value::array({json::Value{{"kind", "dota"}, {"key", "a\"b"}, {"value", "v"}}}),
      json::Value::array({json::Value{{"kind", "dota"}, {"key", std::string(201, 'k')}, {"value", "v"}}}),
      json::Value::array({"dota"}),
      json::Value::array(),
  };
  for (const auto& args : refused) EXPECT_EQ(json::dump_compact(call("textsSet", args)), R"({"ok":false})") << args;
  EXPECT_FALSE(fs::exists(f.dir / "state.json"));
  EXPECT_FALSE(f.ctl->deadlines.get().sync);
  EXPECT_FALSE(f.ctl->lock_state()->library.state.texts);

  // From 2000 ms the edit puts the sync at 2250 (250 ms later) and the view at 2016 (16 ms later).
  f.clock.set(2000);
  EXPECT_EQ(json::dump_compact(set("dota", "DOTA_Hello", "Hi there", "Hello")),
            R"({"ok":true,"items":[{"kind":"dota","key":"DOTA_Hello","value":"Hi there","original":"Hello"}]})");
  EXPECT_EQ(saved_items(), (std::vector<library::TextItem>{{"dota", "DOTA_Hello", "Hi there", "Hello"}}));
  const auto deadlines = f.ctl->deadlines.get();
  ASSERT_TRUE(deadlines.sync);
  EXPECT_EQ(deadlines.sync->at, test::FakeClock::at(2250));
  EXPECT_FALSE(deadlines.sync->notify);
  EXPECT_TRUE(deadlines.sync->pass_through);
  EXPECT_EQ(deadlines.view, test::FakeClock::at(2016));
  EXPECT_TRUE(f.ctl->lock_state()->status.pending);

  // A second edit keeps the first original; the search shows the replacement.
  set("dota", "DOTA_Hello", "Howdy", "something else");
  set("abilities", "DOTA_Blink", "Jump");
  EXPECT_EQ(call("textsSearch", json::Value::array({"hello"}))["results"][0]["mine"], "Howdy");
  {
    auto st = f.ctl->lock_state();
    // built.missing is set by hand so that textsList shows its "missing" list.
    library::TextsBuilt built;
    built.missing = {"DOTA_Gone"};
    st->library.state.texts->built = built;
  }
  EXPECT_EQ(
      json::dump_compact(call("textsList")),
      R"({"items":[{"kind":"dota","key":"DOTA_Hello","value":"Howdy","original":"Hello"},)"
      R"({"kind":"abilities","key":"DOTA_Blink","value":"Jump","original":""}],"missing":["DOTA_Gone"],"lang":"english"})");

  // Typing the game's text again takes the replacement back; so does a blank value.
  EXPECT_EQ(set("dota", "DOTA_Hello", "Hello", "Hello")["items"].size(), 1u);
  EXPECT_EQ(set("abilities", "DOTA_Blink", " \t ")["items"].size(), 0u);
  EXPECT_TRUE(saved_items().empty());

  set("dota", "DOTA_Hello", "Hey");
  f.clock.set(9000);
  EXPECT_EQ(json::dump_compact(call("textsRemove", json::Value::array({"dota", "DOTA_Hello"}))),
            R"({"ok":true,"items":[]})");
  EXPECT_TRUE(saved_items().empty());
  // At 9000 ms the removal puts the sync at 9250, again 250 ms after the change.
  EXPECT_EQ(f.ctl->deadlines.get().sync->at, test::FakeClock::at(9250));
}

TEST_F(TextsMethods, AwkwardValuesSurviveTheStateAndThePackage) {
  use_game();
  // Quotes, backslashes, tabs, newlines and braces, plus one value that looks like a closing quote
  // followed by new key lines.
  const std::string awkward[] = {
      "\"", "\\", "ends with a backslash\\", "\"\t\"injected\"\n\"X\"\t\"y", "}\n{", "две\nстроки «ё» 😀", "\\n",
  };
  for (const auto& value : awkward) {
    EXPECT_EQ(set("dota", "DOTA_Hello", value)["items"][0]["value"], value);
    EXPECT_EQ(call("textsList")["items"][0]["value"], value);
    ASSERT_EQ(saved_items().size(), 1u);
    EXPECT_EQ(saved_items()[0].value, value);

    // The package built from the stored state holds the key once, with exactly that value.
    features::TextsPackageInputs inputs;
    {
      auto st = f.ctl->lock_state();
      inputs = features::texts_package_inputs(st->library);
    }
    inputs.previousKey.reset();
    // Builds the package from the inputs taken from the stored library, into the fixture's data
    // folder.
    const auto built = features::build_texts_package(f.dir.path(), inputs);
    ASSERT_TRUE(built.vpk) << value;
    const std::string text = test::package_files(*built.vpk).at("resource/localization/dota_dutch.txt");
    std::vector<std::string> keys;
    std::string packed_value;
    for (const auto& line : texts::parse_kv_lines(text)) {
      keys.emplace_back(line.key);
      // The packed value is unescaped before it is compared with the value that was set.
      if (line.key == "DOTA_Hello") packed_value = texts::unescape_value(line.value);
    }
    // "Language" comes first, then the game's dota keys in the game's order, with DOTA_Hello only
    // once. So a value like the injected one added no key of its own.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"Language", "DOTA_Hello", "DOTA_Quote", "DOTA_Cost", "DOTA_Axb", "DOTA_Long"}))
        << value;
    EXPECT_EQ(packed_value, value);
  }
}

}  // namespace
}  // namespace zelv::controller

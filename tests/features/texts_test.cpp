/*
 * Checks the texts feature from its pure helpers up to the library state. These are the language
 * picked for a mount, how edit arguments are read and limited, how edits merge into the item list,
 * the JSON answers, the reuse of game texts read for search, and the request functions that read
 * and write `state.texts`. Later tests build on the rules the earlier ones fix, such as the
 * kind/key match and taking an edit back.
 */
#include <gtest/gtest.h>

#include "core/language/language.hpp"
#include "features/texts.hpp"
#include "features/texts_package.hpp"
#include "i18n/i18n.hpp"
#include "support/fake_steam.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::features {
namespace {
namespace fs = std::filesystem;
using library::TextItem;

TEST(TextsLanguage, ByMountAndGame) {
  test::TempDir tmp;
  test::FakeSteam steam(tmp / "disk");
  test::FakeGameOptions opts;
  opts.manifest_language = "russian";
  const fs::path game = steam.install_game(steam.dir(), opts);
  test::FakeGameOptions no_manifest;
  // With the manifest language reset, this install gives no language of its own, so the requested
  // language or the English default applies.
  no_manifest.manifest_language.reset();
  const fs::path bare = steam.install_game(steam.make_library("other"), no_manifest);

  struct Case {
    const char* mount;
    const char* lang;
    std::optional<fs::path> dir;
    TextsLanguage want;
  };
  // Under "gameinfo" a manifest language overrides the request; under "language" or any other
  // mount the manifest is ignored, so the same `game` with "english" gives {"english", "dutch"}.
  const std::vector<Case> cases = {
      {"gameinfo", "english", game, {"russian", "russian"}},  // the manifest wins
      {"gameinfo", "german", bare, {"german", "german"}},         {"gameinfo", "", bare, {"english", "english"}},
      {"gameinfo", "german", std::nullopt, {"german", "german"}}, {"language", "english", game, {"english", "dutch"}},
      {"language", "", std::nullopt, {"english", "dutch"}},       {"language", "russian", game, {"russian", "russian"}},
      {"other", "english", std::nullopt, {"english", "dutch"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts_language(c.mount, c.lang, c.dir), c.want) << c.mount << " " << c.lang;
}

TEST(TextsEdits, ArgumentChecks) {
  const std::string k200(200, 'k'), k201(201, 'k');
  // 200 "ж" are 400 bytes, yet they pass where 201 ASCII letters fail: the limit counts
  // characters.
  const std::string cyr200 = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "ж";
    return s;
  }();
  struct Case {
    json::Value arg;
    bool ok;
  };
  // Only the exact lowercase kinds are accepted. A key must be a non-empty string with no quote,
  // CR or LF and at most 200 characters, and the argument must be an object.
  const std::vector<Case> cases = {
      {{{"kind", "dota"}, {"key", "K"}, {"value", "v"}, {"original", "o"}}, true},
      {{{"kind", "abilities"}, {"key", k200}}, true},
      {{{"kind", "gameui"}, {"key", cyr200}}, true},  // characters, not bytes
      {{{"kind", "Dota"}, {"key", "K"}}, false},
      {{{"kind", "other"}, {"key", "K"}}, false},
      {{{"kind", "dota"}, {"key", ""}}, false},
      {{{"kind", "dota"}, {"key", "a\"b"}}, false},
      {{{"kind", "dota"}, {"key", "a\nb"}}, false},
      {{{"kind", "dota"}, {"key", "a\rb"}}, false},
      {{{"kind", "dota"}, {"key", k201}}, false},
      {{{"kind", "dota"}, {"key", 5}}, false},
      {{{"kind", 1}, {"key", "K"}}, false},
      {json::Value::array({"dota", "K"}), false},
      {json::Value(nullptr), false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text_edit(c.arg).has_value(), c.ok) << json::dump_compact(c.arg);

  // 300 "a" plus 300 two-byte "я" make 900 bytes. Cut to 500 characters, that is 250 + 250, so
  // 250*1 + 250*2 = 750 bytes. The unknown "x" field is ignored.
  std::string long_value;
  for (int i = 0; i < 600; ++i) long_value += i % 2 ? "я" : "a";
  auto e = read_text_edit({{"kind", "dota"}, {"key", "K"}, {"value", long_value}, {"original", long_value}, {"x", 1}});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->value, long_value.substr(0, 250 * 3));  // 500 characters: 250 "a" + 250 "я"
  EXPECT_EQ(e->original, e->value);
  // A non-string value does not refuse the edit; it reads as empty.
  auto partial = read_text_edit({{"kind", "dota"}, {"key", "K"}, {"value", 3}});
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->value, "");
}

// Items are matched on kind and key together, so "dota"/"A" and "gameui"/"A" are separate. A
// repeat edit replaces the value in place and keeps the original from the first edit.
TEST(TextsEdits, SetTakeBackAndRemove) {
  std::vector<library::TextItem> items;
  apply_text_edit(items, {"dota", "A", "new a", "game a"});
  apply_text_edit(items, {"gameui", "A", "ui a", "game ui a"});
  apply_text_edit(items, {"dota", "B", "new b", "game b"});
  apply_text_edit(items, {"dota", "A", "newer a", "changed original"});  // value changes, first original stays
  EXPECT_EQ(items, (std::vector<library::TextItem>{{"dota", "A", "newer a", "game a"},
                                                   {"gameui", "A", "ui a", "game ui a"},
                                                   {"dota", "B", "new b", "game b"}}));

  // A value equal to the stored original, or one that is only whitespace, removes the item. An
  // empty edit of an absent pair adds nothing.
  apply_text_edit(items, {"dota", "A", "game a", "game a"});  // typed the game's text again
  apply_text_edit(items, {"gameui", "A", " \t\n ", "x"});     // blank
  apply_text_edit(items, {"dota", "Z", "", ""});              // nothing to take back
  EXPECT_EQ(items, (std::vector<library::TextItem>{{"dota", "B", "new b", "game b"}}));

  // Removal drops every item with that kind and key, duplicates included, and leaves other kinds
  // alone.
  items.push_back({"dota", "B", "dup", ""});
  items.push_back({"gameui", "B", "keep", ""});
  remove_text_items(items, "dota", "B");
  EXPECT_EQ(items, (std::vector<library::TextItem>{{"gameui", "B", "keep", ""}}));
  remove_text_items(items, "dota", "none");
  EXPECT_EQ(items.size(), 1u);
}

TEST(TextsEdits, Answers) {
  const std::vector<library::TextItem> items = {{"dota", "K", "v \"q\"", "o"}};
  EXPECT_EQ(json::dump_compact(texts_items_answer(items)),
            R"j({"ok":true,"items":[{"kind":"dota","key":"K","value":"v \"q\"","original":"o"}]})j");
  EXPECT_EQ(json::dump_compact(texts_refused_answer()), R"j({"ok":false})j");
  const std::vector<std::string> missing = {"K"};
  EXPECT_EQ(json::dump_compact(texts_list_answer({}, missing, "english")),
            R"j({"items":[],"missing":["K"],"lang":"english"})j");
  // A missing `mine` becomes JSON null, and the trailing number of a result does not appear in the
  // answer.
  const std::vector<texts::SearchResult> results = {{"dota", "K", "Val", std::nullopt, 0},
                                                    {"gameui", "L", "W", "mine", 1}};
  EXPECT_EQ(json::dump_compact(texts_search_answer("russian", results)),
            R"j({"ok":true,"lang":"russian","results":[{"kind":"dota","key":"K","value":"Val","mine":null},)j"
            R"j({"kind":"gameui","key":"L","value":"W","mine":"mine"}]})j");
  // The no-game error text is localized, so the language is fixed before it is compared.
  i18n::set_lang("ru");
  EXPECT_EQ(json::dump_compact(texts_no_game_answer()), R"j({"ok":false,"error":"Dota 2 не найдена"})j");

  // 150 two-byte "ё" make 300 bytes; the query comes back as its first 200 bytes, which here are
  // 100 whole characters.
  std::string q;
  for (int i = 0; i < 150; ++i) q += "ё";
  EXPECT_EQ(search_query(q), q.substr(0, 200));
  EXPECT_EQ(search_query("short"), "short");
}

TEST(TextsSearchCache, ReusedUntilTheGameOrLanguageChanges) {
  test::TempDir tmp;
  const fs::path game = tmp / "game";
  auto write = [&](std::string_view hello) {
    test::VpkBuilder b;
    b.add("resource/localization/dota_english.txt", "\"Hi\"\t\"" + std::string(hello) + "\"\n");
    b.add("resource/localization/dota_russian.txt", "\"Hi\"\t\"Привет\"\n");
    fs::create_directories(game / "dota");
    b.write(game / "dota", "pak01");
  };
  write("Hello");
  // Passing no previous result forces a read of the packages.
  auto first = game_texts_for_search(game, "english", std::nullopt);
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(first->sig, language::game_texts_sig(game));
  EXPECT_EQ(first->texts->at("dota"), "\"Hi\"\t\"Hello\"\n");

  // With the same signature and language, the previous shared texts come back as the same pointer,
  // so nothing is read again.
  auto same = game_texts_for_search(game, "english", *first);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->texts, first->texts);  // no reading

  // A different language re-reads even though the game is unchanged.
  auto russian = game_texts_for_search(game, "russian", *first);
  ASSERT_TRUE(russian);
  EXPECT_NE(russian->texts, first->texts);
  EXPECT_EQ(russian->texts->at("dota"), "\"Hi\"\t\"Привет\"\n");

  // The longer English text changes the package size, and so the signature; the cached texts are
  // then dropped.
  write("Hello again");  // a game update: another size
  auto updated = game_texts_for_search(game, "english", *first);
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->texts->at("dota"), "\"Hi\"\t\"Hello again\"\n");

  // A broken package fails the read even with a cached result at hand.
  test::write_file(game / "dota/pak01_dir.vpk", "broken");
  EXPECT_FALSE(game_texts_for_search(game, "english", *updated));
}

}  // namespace
}  // namespace zelv::features

namespace zelv::features {
namespace {

TEST(TextsState, RequestWorkOnTheState) {
  library::Library lib;
  lib.state = library::default_state();
  lib.state.settings.mount = "language";
  lib.state.settings.gameLang = "english";

  // Without a texts record the list is empty, and its language follows the settings.
  EXPECT_EQ(json::dump_compact(texts_list_of(lib.state.settings, std::nullopt, lib.state.texts)),
            R"j({"items":[],"missing":[],"lang":"english"})j");
  // A refused edit answers with nothing and leaves `texts` absent.
  EXPECT_FALSE(set_text_in_state(lib.state, {{"kind", "Dota"}, {"key", "K"}}));
  EXPECT_FALSE(lib.state.texts);  // a refused edit creates nothing
  // Removing from an absent record still answers ok with no items and does not create one.
  EXPECT_EQ(json::dump_compact(remove_text_in_state(lib.state, "dota", "K")), R"j({"ok":true,"items":[]})j");
  EXPECT_FALSE(lib.state.texts);  // an absent record stays absent

  auto set = set_text_in_state(lib.state, {{"kind", "dota"}, {"key", "K"}, {"value", "mine"}, {"original", "game"}});
  ASSERT_TRUE(set);
  EXPECT_EQ(json::dump_compact(*set),
            R"j({"ok":true,"items":[{"kind":"dota","key":"K","value":"mine","original":"game"}]})j");
  ASSERT_TRUE(lib.state.texts);
  // User texts are keyed "kind/key".
  EXPECT_EQ(user_texts_of(lib.state).at("dota/K"), "mine");

  library::TextsBuilt built;
  built.missing = {"K"};
  lib.state.texts->built = built;
  lib.state.settings.gameLang = "russian";
  // The missing keys come from the stored build record, and "lang" follows the changed game
  // language.
  EXPECT_EQ(
      json::dump_compact(texts_list_of(lib.state.settings, std::nullopt, lib.state.texts)),
      R"j({"items":[{"kind":"dota","key":"K","value":"mine","original":"game"}],"missing":["K"],"lang":"russian"})j");

  // Typing the game's text again takes the replacement back; the record stays, empty.
  auto back = set_text_in_state(lib.state, {{"kind", "dota"}, {"key", "K"}, {"value", "game"}, {"original", "game"}});
  ASSERT_TRUE(back);
  EXPECT_EQ(json::dump_compact(*back), R"j({"ok":true,"items":[]})j");
  EXPECT_TRUE(lib.state.texts);

  // The package inputs come from the same state; a build record is stored beside the items.
  lib.state.texts.reset();
  lib.state.settings.gameDir = "/games/dota";
  // Reading the package inputs creates the texts record when it is absent, as the next check
  // shows.
  const TextsPackageInputs in = texts_package_inputs(lib);
  ASSERT_TRUE(lib.state.texts);
  EXPECT_EQ(in.gameDir, std::filesystem::path("/games/dota"));
  // The "language" mount with game language "russian" gives {"russian", "russian"}, matching the
  // first test's table.
  EXPECT_EQ(in.lang, (TextsLanguage{"russian", "russian"}));
  EXPECT_FALSE(in.previousKey);
  lib.state.texts.reset();
  library::TextsBuilt done;
  done.key = "k";
  // Storing a build record creates the texts record too; its key then comes back as `previousKey`
  // on the next read of the inputs.
  store_texts_built(lib.state, done);
  ASSERT_TRUE(lib.state.texts && lib.state.texts->built);
  EXPECT_EQ(texts_package_inputs(lib).previousKey, "k");
}

}  // namespace
}  // namespace zelv::features

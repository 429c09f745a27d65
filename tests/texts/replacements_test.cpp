#include <gtest/gtest.h>

#include "core/language/language.hpp"
#include "core/texts/escape.hpp"
#include "core/texts/kv_lines.hpp"
#include "core/texts/replacements.hpp"
#include "features/texts_package.hpp"
#include "fixture.hpp"

namespace zelv::texts {
namespace {
namespace fs = std::filesystem;

TEST(TextEscape, EscapeAndUnescape) {
  const std::vector<std::pair<std::string, std::string>> escapes = {
      {"plain", "plain"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\games\\", "C:\\\\games\\\\"},
      {"two\nlines", "two\\nlines"},
      {"crlf\r\nend", "crlf\\nend"},
      {"lone\rcr", "lone\rcr"},
      {"\\\"", "\\\\\\\""},
      {"\"", "\\\""},
      {"", ""},
  };
  for (const auto& [in, want] : escapes) EXPECT_EQ(escape_value(in), want) << in;

  const std::vector<std::pair<std::string, std::string>> unescapes = {
      {"a\\nb", "a\nb"},        {"say \\\"hi\\\"", "say \"hi\""},
      {"C:\\\\new", "C:\\new"},  // an escaped backslash before "n" is no line break
      {"tab\\t", "tab\\t"},     {"\\\\\\\"", "\\\""},
  };
  for (const auto& [in, want] : unescapes) EXPECT_EQ(unescape_value(in), want) << in;
}

// Whatever the user types, the rewritten line still reads back as one line with that key, and its
// value unescapes to what was typed (line breaks as "\n").
TEST(TextEscape, AwkwardValuesNeverBreakTheFile) {
  const std::string text =
      test::loc_text("English", {"\"A\"\t\"old a\"", "\"B\"\t\"old b\"", "\"C\"\t\"old c\""}, "\r\n");
  const std::vector<std::string> awkward = {
      "\"",
      "\\",
      "\\\"",
      "end with backslash\\",
      "\"\t\"injected\"\n\"X\"\t\"y",
      "a\r\nb",
      "a\nb\n",
      "}\n{",
      "// not a comment",
      "«юникод» 日本 😀",
      "\\n",
      "\"\"\"\"",
      "tab\tinside",
      "\r",
  };
  for (const auto& value : awkward) {
    const library::TextItem item{"dota", "B", value, ""};
    const library::TextItem* items[] = {&item};
    const ReplacedText r = replace_values(text, items);
    EXPECT_TRUE(r.missing.empty());
    const auto lines = parse_kv_lines(r.text);
    std::vector<std::string> keys;
    for (const auto& l : lines) keys.push_back(std::string(l.key));
    // The lone CR stays a CR, which the line finder does not read back; the game reads it.
    if (value == "\r") continue;
    ASSERT_EQ(keys, (std::vector<std::string>{"Language", "A", "B", "C"})) << value;
    std::string want = value;
    for (std::size_t p; (p = want.find("\r\n")) != std::string::npos;) want.replace(p, 2, "\n");
    EXPECT_EQ(unescape_value(lines[2].value), want) << value;
    EXPECT_EQ(lines[1].value, "old a");
    EXPECT_EQ(lines[3].value, "old c");
  }
}

TEST(TextReplace, FirstLineOfAKeyOnlyAndMissingKeys) {
  const std::string text = "\"A\"\t\"1\" [$X]\n\"B\"\t\"2\"\n\"A\"\t\"3\"\n\"b\"\t\"4\"\n";
  const library::TextItem a1{"dota", "A", "first", ""}, a2{"dota", "A", "second", ""}, gone{"dota", "Z", "z", ""},
      b{"dota", "b", "lower", ""};
  const library::TextItem* items[] = {&a1, &gone, &a2, &b};
  const ReplacedText r = replace_values(text, items);
  EXPECT_EQ(r.text, "\"A\"\t\"second\" [$X]\n\"B\"\t\"2\"\n\"A\"\t\"3\"\n\"b\"\t\"lower\"\n");
  EXPECT_EQ(r.missing, std::vector<std::string>{"Z"});
}

TEST(TextReplace, BuildKeyFollowsEveryInput) {
  const std::vector<library::TextItem> items = {{"dota", "A", "x", "o"}};
  const std::string k = replacement_build_key(items, "english", "dutch", "5:100");
  EXPECT_EQ(k.size(), 40u);
  EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(k, replacement_build_key(items, "english", "dutch", "5:100"));
  EXPECT_NE(k, replacement_build_key(items, "english", "english", "5:100"));
  EXPECT_NE(k, replacement_build_key(items, "english", "dutch", "5:101"));
  const std::vector<library::TextItem> other = {{"dota", "A", "x", "o2"}};
  EXPECT_NE(k, replacement_build_key(other, "english", "dutch", "5:100"));
}

class TextsPackage : public ::testing::Test {
 protected:
  test::TempDir tmp;
  fs::path game = tmp / "game";
  fs::path data = tmp / "data";
  fs::path vpk = features::custom_texts_path(data);

  void SetUp() override {
    test::write_pak(
        game, {
                  {"resource/localization/dota_english.txt", test::loc_text("English", {"\"Hi\"\t\"Hello\""})},
                  {"resource/localization/abilities_english.txt", test::loc_text("English", {"\"Bl\"\t\"Blink\""})},
              });
  }
  features::TextsPackageInputs inputs(std::vector<library::TextItem> items, std::optional<std::string> key = {}) {
    return {game, {"english", "dutch"}, std::move(items), std::move(key)};
  }
};

TEST_F(TextsPackage, BuildsReusesAndRebuildsWhenTheGameChanges) {
  const std::vector<library::TextItem> items = {
      {"gameui", "Nope", "x", ""},  // kind the game lacks
      {"abilities", "Bl", "Jump \"far\"\nnow", "Blink"},
      {"weird", "K", "ignored", ""},  // unknown kind: neither built nor missing
      {"dota", "Hi", "Hey", "Hello"},
      {"abilities", "Gone", "y", ""},
  };
  auto first = features::build_texts_package(data, inputs(items));
  ASSERT_FALSE(first.failure) << *first.failure;
  ASSERT_EQ(first.vpk, vpk);
  ASSERT_TRUE(first.built);
  EXPECT_EQ(first.built->missing, (std::vector<std::string>{"Nope", "Gone"}));
  EXPECT_EQ(first.built->sig, language::game_texts_sig(game));
  EXPECT_EQ(first.built->key, replacement_build_key(items, "english", "dutch", first.built->sig));
  EXPECT_FALSE(first.built->error);

  auto packed = test::package_files(vpk);
  ASSERT_EQ(packed.size(), 2u);
  EXPECT_EQ(packed["resource/localization/abilities_dutch.txt"],
            test::loc_text("English", {"\"Bl\"\t\"Jump \\\"far\\\"\\nnow\""}));
  EXPECT_EQ(packed["resource/localization/dota_dutch.txt"], test::loc_text("English", {"\"Hi\"\t\"Hey\""}));

  // Same inputs, file present: reused, nothing recorded.
  const auto written = fs::last_write_time(vpk);
  auto again = features::build_texts_package(data, inputs(items, first.built->key));
  EXPECT_EQ(again.vpk, vpk);
  EXPECT_FALSE(again.built);
  EXPECT_EQ(fs::last_write_time(vpk), written);

  // The game package changes: the key changes with its signature and the package is built again.
  test::set_mtime_ms(game / "dota/pak01_dir.vpk", 1'600'000'000'000);
  auto rebuilt = features::build_texts_package(data, inputs(items, first.built->key));
  ASSERT_TRUE(rebuilt.built);
  EXPECT_NE(rebuilt.built->key, first.built->key);
  EXPECT_EQ(rebuilt.vpk, vpk);

  // The package file was deleted: built again even with the same key.
  fs::remove(vpk);
  auto restored = features::build_texts_package(data, inputs(items, rebuilt.built->key));
  EXPECT_TRUE(restored.built);
  EXPECT_TRUE(fs::exists(vpk));
}

TEST_F(TextsPackage, NoItemsNoFilesAndFailures) {
  auto made = features::build_texts_package(data, inputs({{"dota", "Hi", "Hey", ""}}));
  ASSERT_TRUE(fs::exists(vpk));

  // Every item points at a kind the game lacks: a success with all keys missing, package deleted.
  auto none = features::build_texts_package(data, inputs({{"gameui", "A", "a", ""}, {"gameui", "B", "b", ""}}));
  EXPECT_FALSE(none.vpk);
  ASSERT_TRUE(none.built);
  EXPECT_TRUE(none.built->key);
  EXPECT_EQ(none.built->missing, (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(fs::exists(vpk));

  // A game package that cannot be read: failure recorded without a key, old file left alone.
  made = features::build_texts_package(data, inputs({{"dota", "Hi", "Hey", ""}}));
  ASSERT_TRUE(fs::exists(vpk));
  const std::string before = test::read_file(vpk);
  test::write_file(game / "dota/pak01_dir.vpk", "broken");
  auto failed = features::build_texts_package(data, inputs({{"dota", "Hi", "Other", ""}}));
  EXPECT_FALSE(failed.vpk);
  ASSERT_TRUE(failed.failure);
  ASSERT_TRUE(failed.built);
  EXPECT_FALSE(failed.built->key);
  EXPECT_EQ(failed.built->error, failed.failure);
  EXPECT_TRUE(failed.built->missing.empty());
  EXPECT_EQ(test::read_file(vpk), before);

  // No items (or no game folder): the package is deleted and the record left as it is.
  auto empty = features::build_texts_package(data, inputs({}));
  EXPECT_FALSE(empty.vpk);
  EXPECT_FALSE(empty.built);
  EXPECT_FALSE(fs::exists(vpk));
  auto no_game =
      features::build_texts_package(data, {std::nullopt, {"english", "english"}, {{"dota", "Hi", "x", ""}}, {}});
  EXPECT_FALSE(no_game.vpk);
  EXPECT_FALSE(no_game.built);
}

}  // namespace
}  // namespace zelv::texts

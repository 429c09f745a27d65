#include <gtest/gtest.h>

#include "core/texts/game_texts.hpp"
#include "core/texts/kv_lines.hpp"
#include "fixture.hpp"

namespace zelv::texts {
namespace {
namespace fs = std::filesystem;

struct Want {
  std::string key;
  std::string value;
};

// Every line's range must hold exactly its value, between its two quotes.
std::vector<Want> lines_of(std::string_view text) {
  std::vector<Want> out;
  for (const TextLine& l : parse_kv_lines(text)) {
    EXPECT_LE(l.valueStart, l.valueEnd);
    EXPECT_EQ(text.substr(l.valueStart, l.valueEnd - l.valueStart), l.value);
    EXPECT_EQ(text[l.valueStart - 1], '"');
    EXPECT_EQ(text[l.valueEnd], '"');
    out.push_back({std::string(l.key), std::string(l.value)});
  }
  return out;
}

bool operator==(const Want& a, const Want& b) { return a.key == b.key && a.value == b.value; }
void PrintTo(const Want& w, std::ostream* os) { *os << w.key << "=" << w.value; }

TEST(KvLines, WhichLinesCount) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Want> want;
  };
  const std::vector<Case> cases = {
      {"escaped quotes kept as written",
       "\t\"K\"\t\t\"He said \\\"hi\\\" twice\"\n",
       {{"K", "He said \\\"hi\\\" twice"}}},
      {"key alone, brace below", "\"lang\"\n{\n\t\"a\"\t\"1\"\n}\n", {{"a", "1"}}},
      {"condition tag after the value", "\t\"Tip\"\t\"Hello\"\t[$WIN32]\n", {{"Tip", "Hello"}}},
      {"comment after the value", "  \"Tip\" \"Hello\" // note \"x\" \"y\"\n", {{"Tip", "Hello"}}},
      {"raw line break inside a value",
       "\t\"Multi\"\t\"first line\nsecond line\"\n\t\"After\"\t\"ok\"\n",
       {{"After", "ok"}}},
      {"empty value", "\t\"Empty\"\t\"\"\n", {{"Empty", ""}}},
      {"brace before the key", "{ \"a\" \"b\"\n\t\"c\"\t\"d\"\n", {{"c", "d"}}},
      {"no blank between key and value", "\t\"a\"\"b\"\n", {}},
      {"empty key", "\t\"\"\t\"b\"\n", {}},
      {"repeated keys all listed", "\"k\" \"1\"\n\"k\" \"2\"\n\"K\" \"3\"\n", {{"k", "1"}, {"k", "2"}, {"K", "3"}}},
      {"escaped backslash ends the value", "\"Path\"\t\"C:\\\\\"\n", {{"Path", "C:\\\\"}}},
      {"escaped line breaks stay escaped", "\"T\"\t\"a\\nb\"\n", {{"T", "a\\nb"}}},
      {"CRLF line ends", "\"a\"\t\"1\"\r\n\"b\"\t\"2\"\r\n", {{"a", "1"}, {"b", "2"}}},
      {"value runs into a CR", "\"a\"\t\"1\r\n\"b\"\t\"2\"\r\n", {{"b", "2"}}},
      {"unterminated value at the end", "\"a\"\t\"1\"\n\"b\"\t\"open", {{"a", "1"}}},
      {"non-ASCII", "\t\"Привет_ключ\"\t\"Здравствуй, «мир» 日本\"\n", {{"Привет_ключ", "Здравствуй, «мир» 日本"}}},
      {"not at a line start", "x \"a\" \"b\"\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.text), c.want) << c.name;
}

TEST(KvLines, OffsetsAfterByteOrderMarkAndCrlf) {
  const std::string text =
      "\xEF\xBB\xBF\"lang\"\r\n{\r\n\t\"Tokens\"\r\n\t{\r\n\t\t\"A\"\t\"«x»\"\r\n\t\t\"B\"\t\"y\"\r\n\t}\r\n}\r\n";
  const auto lines = parse_kv_lines(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].key, "A");
  EXPECT_EQ(lines[0].valueStart, text.find("«x»"));
  EXPECT_EQ(lines[0].valueEnd, text.find("«x»") + std::string_view("«x»").size());
  EXPECT_EQ(lines[1].valueStart, text.find("\"y\"") + 1);
  // A text that starts with its first pair right after the mark: the mark is a character, so that
  // line does not start with a quote.
  EXPECT_TRUE(parse_kv_lines("\xEF\xBB\xBF\"a\"\t\"b\"\n").empty());
}

TEST(KvLines, LargeTextKeepsEveryLine) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "\t\t\"key_" + std::to_string(i) + "\"\t\t\"value \\\"" + std::to_string(i) + "\\\"\"\n";
  const auto lines = parse_kv_lines(text);
  ASSERT_EQ(lines.size(), 20000u);
  EXPECT_EQ(lines[12345].key, "key_12345");
  EXPECT_EQ(lines[12345].value, "value \\\"12345\\\"");
}

class GameTextsReader : public ::testing::Test {
 protected:
  test::TempDir tmp;
  fs::path game = tmp / "game";
  test::Files files = {
      {"resource/localization/dota_english.txt", test::loc_text("English", {"\"DOTA_Hello\"\t\"Hello\""})},
      {"resource/localization/abilities_english.txt", test::loc_text("English", {"\"Blink\"\t\"Blink\""})},
      {"resource/localization/gameui_english.txt", test::loc_text("English", {"\"Play\"\t\"Play\""})},
      {"resource/localization/dota_russian.txt",
       "\xEF\xBB\xBF" + test::loc_text("Russian", {"\"DOTA_Hello\"\t\"Привет\""})},
      {"resource/localization/abilities_russian.txt", "\"bad\" \"\xFF\xFE ok\"\n"},
      {"resource/localization/dota_english_extra.txt", "not wanted"},
      {"scripts/npc/npc_heroes.txt", "\"DOTAHeroes\" {}"},
  };
};

TEST_F(GameTextsReader, ReadsTheWantedKindsOfOneLanguage) {
  test::write_pak(game, files);
  auto en = read_game_texts(game, "english");
  ASSERT_TRUE(en) << en.error().text;
  ASSERT_EQ(en->size(), 3u);
  EXPECT_EQ(en->at("dota"), files[0].second);
  EXPECT_EQ(en->at("abilities"), files[1].second);
  EXPECT_EQ(en->at("gameui"), files[2].second);

  auto ru = read_game_texts(game, "russian");
  ASSERT_TRUE(ru) << ru.error().text;
  ASSERT_EQ(ru->size(), 2u);                                        // no gameui_russian.txt in the package
  EXPECT_TRUE(ru->at("dota").starts_with("\xEF\xBB\xBF\"lang\""));  // the mark stays
  EXPECT_EQ(ru->at("abilities"), "\"bad\" \"\xEF\xBF\xBD\xEF\xBF\xBD ok\"\n");

  const std::string_view twice[] = {"dota", "dota"};
  auto one = read_game_texts(game, "english", twice);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_TRUE(one->contains("dota"));
}

TEST_F(GameTextsReader, MissingAndBrokenPackages) {
  auto none = read_game_texts(game, "english");
  ASSERT_TRUE(none) << none.error().text;
  EXPECT_TRUE(none->empty());

  test::write_file(game / "dota/pak01_dir.vpk", "not a package at all");
  EXPECT_FALSE(read_game_texts(game, "english"));

  // Data in a numbered archive that is gone: the package opens, the file cannot be read.
  test::VpkBuilder b;
  b.add("resource/localization/dota_english.txt", "\"a\" \"b\"", /*archive=*/0);
  const fs::path dir = b.write(game / "dota", "pak01");
  fs::remove(game / "dota/pak01_000.vpk");
  auto broken = read_game_texts(game, "english");
  ASSERT_FALSE(broken);
  EXPECT_FALSE(broken.error().text.empty());
  (void)dir;
}

}  // namespace
}  // namespace zelv::texts

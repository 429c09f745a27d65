#include <gtest/gtest.h>

#include "core/texts/search.hpp"
#include "fixture.hpp"

namespace zelv::texts {
namespace {

std::vector<std::pair<std::string, int>> keys_and_ranks(const std::vector<SearchResult>& r) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& x : r) out.push_back({x.kind + "/" + x.key, x.rank});
  return out;
}

TEST(TextsSearch, RanksAndOrder) {
  const std::string long_value = std::string(60, 'x') + " abc " + std::string(35, 'y');  // 100 units
  ASSERT_EQ(utf16_length(long_value), 100u);
  GameTexts texts;
  texts["dota"] = test::loc_text("English", {
                                                "\"Long\"\t\"" + long_value + "\"",
                                                "\"Key_abc_only\"\t\"nothing here\"",
                                                "\"Starts\"\t\"Abcdef\"",
                                                "\"Exact\"\t\"ABC\"",
                                                "\"Short\"\t\"x abc\"",
                                                "\"Starts2\"\t\"abc!\"",
                                                "\"Other\"\t\"unrelated\"",
                                            });
  const auto r = search_texts(texts, "  aBc \t", {});
  EXPECT_EQ(keys_and_ranks(r), (std::vector<std::pair<std::string, int>>{
                                   {"dota/Exact", 0},
                                   {"dota/Starts2", 1},  // shorter value first
                                   {"dota/Starts", 1},
                                   {"dota/Short", 2},
                                   {"dota/Long", 4},
                                   {"dota/Key_abc_only", 8},
                               }));
  EXPECT_EQ(r[0].value, "ABC");  // own letter case
}

TEST(TextsSearch, KindsHeadersMineAndLimit) {
  GameTexts texts;
  texts["gameui"] = test::loc_text("English", {"\"Same\"\t\"hello\""});
  texts["dota"] = test::loc_text("English", {"\"Same\"\t\"hello\"", "\"A\"\t\"Hello \\\"friend\\\"\\nbye\""});
  texts["abilities"] = "\"tokens\"\t\"hello\"\n\"LANGUAGE\"\t\"hello\"\n\"Same\"\t\"hello\"\n";
  const UserTexts mine =
      user_texts(std::vector<library::TextItem>{{"gameui", "Same", "first", ""}, {"gameui", "Same", "later", ""}});
  const auto r = search_texts(texts, "hello", mine);
  ASSERT_EQ(keys_and_ranks(r), (std::vector<std::pair<std::string, int>>{
                                   {"dota/Same", 0}, {"abilities/Same", 0}, {"gameui/Same", 0}, {"dota/A", 1}}));
  EXPECT_FALSE(r[0].mine);
  EXPECT_EQ(r[2].mine, "later");
  EXPECT_EQ(r[3].value, "Hello \"friend\"\nbye");  // unescaped

  // The header entries never appear, whatever their letter case.
  EXPECT_TRUE(search_texts(texts, "english", {}).empty());

  std::vector<std::string> many;
  for (int i = 0; i < 100; ++i) many.push_back("\"K" + std::to_string(i) + "\"\t\"match\"");
  GameTexts big{{"dota", test::loc_text("English", many)}};
  const auto limited = search_texts(big, "match", {});
  ASSERT_EQ(limited.size(), kMaxSearchResults);
  EXPECT_EQ(limited.front().key, "K0");
  EXPECT_EQ(limited.back().key, "K59");  // equal rank and value length: shorter key, then file order
}

TEST(TextsSearch, QueryIsPlainTextAndUnicode) {
  GameTexts texts{{"dota", test::loc_text("English", {
                                                         "\"Regex\"\t\"cost (x.*) [5]\"",
                                                         "\"Dot\"\t\"costly\"",
                                                         "\"Ru\"\t\"Мгновенное ПЕРЕМЕЩЕНИЕ\"",
                                                         "\"Slash\"\t\"a\\\\b\"",
                                                     })}};
  EXPECT_EQ(keys_and_ranks(search_texts(texts, "(x.*)", {})),
            (std::vector<std::pair<std::string, int>>{{"dota/Regex", 2}}));
  EXPECT_EQ(keys_and_ranks(search_texts(texts, "[5]", {})),
            (std::vector<std::pair<std::string, int>>{{"dota/Regex", 2}}));
  EXPECT_EQ(keys_and_ranks(search_texts(texts, "перемещение", {})),
            (std::vector<std::pair<std::string, int>>{{"dota/Ru", 2}}));
  EXPECT_EQ(keys_and_ranks(search_texts(texts, "a\\b", {})),
            (std::vector<std::pair<std::string, int>>{{"dota/Slash", 0}}));
  // Fewer than two characters after trimming: nothing.
  EXPECT_TRUE(search_texts(texts, " c ", {}).empty());
  EXPECT_TRUE(search_texts(texts, "М", {}).empty());
  EXPECT_TRUE(search_texts({}, "anything", {}).empty());
}

TEST(TextsSearch, Utf16Length) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("жё"), 2u);
  EXPECT_EQ(utf16_length("日本"), 2u);
  EXPECT_EQ(utf16_length("😀a"), 3u);
}

}  // namespace
}  // namespace zelv::texts

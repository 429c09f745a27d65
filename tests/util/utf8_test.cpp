#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/ascii.hpp"
#include "core/util/join.hpp"
#include "core/util/unicode.hpp"
#include "core/util/utf8.hpp"

namespace {

using zelv::util::utf8_lossy;

// One U+FFFD per maximal subpart of an ill-formed sequence (the Unicode standard's recommended
// practice, table 3-8 and its neighbours).
TEST(Utf8, EachIllFormedSequenceBecomesOneReplacement) {
  const std::string R = "\uFFFD";
  struct Case {
    std::string bytes, text;
  };
  const Case cases[] = {
      {"a\xC3\xA9z", "a\xC3\xA9z"},              // well-formed stays
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four bytes
      {"a\xFF"
       "b",
       "a" + R + "b"},      // a byte never used
      {"\xFF\xFE", R + R},  // two of them
      {"\x80\xBF", R + R},  // lone continuation bytes, one each
      {"\xE2\x82", R},      // a cut three-byte sequence: one
      {"\xE2\x82z", R + "z"},
      {"\xF0\x9F\x98", R},  // a cut four-byte sequence: one
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", R + "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", R + R},                  // overlong lead: each byte alone
      {"\xE0\x80\xAF", R + R + R},          // overlong three-byte form
      {"\xED\xA0\x80", R + R + R},          // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xF5\x80", R + R},
      {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", R + R + R + R + "A"},  // the standard's own example
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(zelv::util::is_valid_utf8(c.bytes), utf8_lossy(c.bytes) == c.bytes) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, EncodeDecodeRoundTrip) {
  for (char32_t cp : {U'\0', U'A', U'\u00E9', U'\u0416', U'\u20AC', U'\uFFFD', U'\U0001F600', U'\U0010FFFF'}) {
    std::string s;
    zelv::util::append_utf8(s, cp);
    const auto d = zelv::util::decode_utf8(s);
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.value, cp);
    EXPECT_EQ(d.size, s.size());
  }
}

TEST(Utf8, CharStartNeverSplitsACharacter) {
  const std::string text = "a\xD0\x96\xF0\x9F\x98\x80";  // a, Ж, 😀
  const std::size_t starts[] = {0, 1, 1, 3, 3, 3, 3};
  for (std::size_t i = 0; i < text.size(); ++i) EXPECT_EQ(zelv::util::utf8_char_start(text, i), starts[i]) << i;
}

TEST(AsciiText, TrimCaseAndJoin) {
  using zelv::util::trim_ascii;
  EXPECT_EQ(trim_ascii(" \tvalue \t"), "value");
  EXPECT_EQ(trim_ascii("  "), "");
  EXPECT_EQ(trim_ascii("name: v\r\n", " \t\r\n"), "name: v");
  EXPECT_EQ(trim_ascii("\u00A0x"), "\u00A0x");  // only the characters asked for
  EXPECT_TRUE(zelv::util::iequals_ascii("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(zelv::util::iequals_ascii("\xD0\x96", "\xD0\xB6"));  // Ж and ж are not ASCII
  EXPECT_EQ(zelv::util::lower_ascii("HeLLo \xD0\x96"), "hello \xD0\x96");
  EXPECT_EQ(zelv::util::join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(zelv::util::join({}, ", "), "");
}

}  // namespace

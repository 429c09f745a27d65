/*
 * Checks that Unicode-aware trimming strips ASCII and non-ASCII spaces at both ends, and that
 * decoding picks UTF-8 or UTF-16 from a byte-order mark and otherwise falls back to the named code
 * page.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/util/text_decode.hpp"
#include "core/util/unicode.hpp"

namespace {

TEST(Unicode, TrimSpace) {
  EXPECT_EQ(zelv::util::trim_space(" \t\u00A0\u3000a b\r\n\u2009"), "a b");
  EXPECT_EQ(zelv::util::trim_space("\u00A0"), "");
  // A trailing invalid byte is not space, so it is neither stripped nor replaced.
  EXPECT_EQ(zelv::util::trim_space("x\xff"), "x\xff");
}

TEST(TextDecode, BomSniffingAndFallback) {
  struct Case {
    std::string bytes, text;
  };
  const Case cases[] = {
      {"\x8c\xae\xa4", "Мод"},
      {"\xEF\xBB\xBF\xD0\x9C", "М"},
      {std::string("\xFF\xFE\x1C\x04\x3D\xD8\x00\xDE", 8), "М😀"},
      {std::string("\xFE\xFF\xD8\x3D", 4), "\uFFFD"},  // a lead surrogate cut off at the end
      {std::string("\xFF\xFE\x00\xDC\x41\x00", 6), "\uFFFDA"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(zelv::util::decode_with_bom_sniffing(c.bytes, "IBM866"), c.text) << c.text;
}

}  // namespace

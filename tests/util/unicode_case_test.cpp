#include <gtest/gtest.h>

#include "core/util/unicode_case.hpp"

using zelv::util::to_lower;

TEST(UnicodeLower, FullMapping) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"ABC xyz/123", "abc xyz/123"},
      {"ПРИВЕТ Мир", "привет мир"},
      {"ÀÉÎÕÜ", "àéîõü"},
      {"ΑΒΓ", "αβγ"},
      {"\xC4\xB0", "i\xCC\x87"},                 // İ: one-to-many
      {"\xE2\x84\xAA", "k"},                     // Kelvin sign
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, outside the BMP
      {"ΟΔΟΣ", "οδος"},                          // word-final sigma
      {"ΟΔΟΣ ΟΔΟΣ", "οδος οδος"},
      {"ΣΑ", "σα"},  // not final: nothing cased before it
      {"Σ", "σ"},
      {"ΑΣ.ΤΧΤ", "ασ.τχτ"},  // "." is skipped: a letter follows
      {"ΑΣ'", "ας'"},        // the apostrophe is skipped: nothing cased follows
      {"A\xFF"
       "B",
       "a\xFF"
       "b"},  // invalid bytes stay as they are
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}

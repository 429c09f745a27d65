#pragma once
// Tests of the interface language: which script a text is written in.
#include <string_view>

namespace zelv::test {

// Cyrillic letters are the two-byte sequences U+0400..U+04FF (lead bytes 0xD0..0xD3).
inline bool has_cyrillic(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0xD0 && c <= 0xD3) return true;
  return false;
}

}  // namespace zelv::test

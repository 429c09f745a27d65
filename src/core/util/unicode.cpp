/*
 * Unicode helpers over UTF-8. upper_first upper-cases only the first code point through the
 * platform. is_unicode_space tests membership in the White_Space set. trim_space combines the
 * UTF-8 decoder with that test to strip white space from both ends without copying.
 */
#include "core/util/unicode.hpp"

#include "platform/text.hpp"

namespace zelv::util {

std::string upper_first(std::string_view text) {
  if (text.empty()) return {};
  std::string out;
  std::string_view rest = text;
  char32_t cp = pop_code_point(rest);
  append_utf8(out, platform::upper_code_point(cp));
  out.append(rest);
  return out;
}

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_space(std::string_view text) {
  while (!text.empty()) {
    std::string_view rest = text;
    if (!is_unicode_space(pop_code_point(rest))) break;
    text = rest;
  }
  while (!text.empty()) {
    // Step back to the start of the last code point.
    const std::size_t start = utf8_char_start(text, text.size() - 1);
    std::string_view last = text.substr(start);
    char32_t cp = pop_code_point(last);
    // A non-empty remainder means the trailing bytes are not one code point ending the text, so
    // trimming stops rather than cut into them.
    if (!last.empty() || !is_unicode_space(cp)) break;
    text = text.substr(0, start);
  }
  return text;
}

}  // namespace zelv::util

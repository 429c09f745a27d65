#include "core/util/unicode.hpp"

#include "platform/text.hpp"

namespace zelv::util {

char32_t pop_code_point(std::string_view& text) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = b(0);
  if (c < 0x80) {
    text.remove_prefix(1);
    return c;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
  else if (c == 0xE0) { len = 3; cp = c & 0x0F; lo = 0xA0; }
  else if (c >= 0xE1 && c <= 0xEC) { len = 3; cp = c & 0x0F; }
  else if (c == 0xED) { len = 3; cp = c & 0x0F; hi = 0x9F; }
  else if (c >= 0xEE && c <= 0xEF) { len = 3; cp = c & 0x0F; }
  else if (c == 0xF0) { len = 4; cp = c & 0x07; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) { len = 4; cp = c & 0x07; }
  else if (c == 0xF4) { len = 4; cp = c & 0x07; hi = 0x8F; }
  bool ok = len != 0 && text.size() >= len && b(1) >= lo && b(1) <= hi;
  for (std::size_t i = 2; ok && i < len; ++i) ok = b(i) >= 0x80 && b(i) <= 0xBF;
  if (!ok) {
    text.remove_prefix(1);
    return 0xFFFD;
  }
  for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (b(i) & 0x3F);
  text.remove_prefix(len);
  return cp;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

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
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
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
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
    std::string_view last = text.substr(start);
    char32_t cp = pop_code_point(last);
    if (!last.empty() || !is_unicode_space(cp)) break;
    text = text.substr(0, start);
  }
  return text;
}

}  // namespace zelv::util

/*
 * Holds the one UTF-8 decoder and encoder. decode_utf8 reads one code point under the
 * well-formedness rules, and pop_code_point, utf8_lossy and is_valid_utf8 step through text by the
 * sizes it reports. The counting and cutting helpers look only at lead bytes, treating any byte
 * not of the form 10xxxxxx as a code point start.
 */
#include "core/util/utf8.hpp"

namespace zelv::util {

DecodedCodePoint decode_utf8(std::string_view text) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return {c, 1, true};
  std::size_t len = 0;
  char32_t cp = 0;
  // The allowed range of the second byte excludes overlong forms, surrogates and values above
  // U+10FFFF; the later bytes are plain continuation bytes.
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 fall to the error branch, as they could only begin overlong forms.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c == 0xE0) {
    len = 3;
    cp = c & 0x0F;
    lo = 0xA0;
  } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c == 0xED) {
    len = 3;
    cp = c & 0x0F;
    hi = 0x9F;
  } else if (c == 0xF0) {
    len = 4;
    cp = c & 0x07;
    lo = 0x90;
  } else if (c >= 0xF1 && c <= 0xF3) {
    len = 4;
    cp = c & 0x07;
  } else if (c == 0xF4) {
    len = 4;
    cp = c & 0x07;
    hi = 0x8F;
  } else
    return {kReplacementChar, 1, false};
  for (std::size_t i = 1; i < len; ++i) {
    const bool ok = i < text.size() && (i == 1 ? b(i) >= lo && b(i) <= hi : b(i) >= 0x80 && b(i) <= 0xBF);
    // The size counts only the bytes before the bad one, e.g. E2 82 41 takes 2, so 41 is decoded
    // next on its own.
    if (!ok) return {kReplacementChar, i, false};
    // Six payload bits per continuation byte, e.g. E2 82 AC gives (2 << 12) | (2 << 6) | 0x2C =
    // 0x20AC.
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  return {cp, len, true};
}

char32_t pop_code_point(std::string_view& text) {
  const DecodedCodePoint d = decode_utf8(text);
  text.remove_prefix(d.size);
  return d.value;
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

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const DecodedCodePoint d = decode_utf8(bytes);
    if (d.valid)
      out.append(bytes.data(), d.size);
    else
      out += "\xEF\xBF\xBD";
    bytes.remove_prefix(d.size);
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    // ASCII bytes are skipped without calling the decoder.
    if (static_cast<unsigned char>(bytes[0]) < 0x80) {
      bytes.remove_prefix(1);
      continue;
    }
    const DecodedCodePoint d = decode_utf8(bytes);
    if (!d.valid) return false;
    bytes.remove_prefix(d.size);
  }
  return true;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::size_t utf8_char_start(std::string_view text, std::size_t pos) {
  std::size_t start = pos;
  while (start > 0 && pos - start < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

std::string_view utf8_prefix(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    // n counts down at each code point start, and the cut falls at the next start, e.g. n 1 on
    // "é!" stops at byte 2.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (n == 0) break;
      --n;
    }
  }
  return text.substr(0, i);
}

}  // namespace zelv::util

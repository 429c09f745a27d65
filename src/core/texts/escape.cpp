/*
 * Converts between text as the user types it and the same text as it stands between a value's
 * quotes. unescape_value undoes escape_value, except that CR LF comes back as a lone LF.
 */
#include "core/texts/escape.hpp"

namespace zelv::texts {

std::string escape_value(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r':
        // CR LF becomes a single "\n" and the LF is skipped; for example "a\r\nb" gives "a\nb" (a
        // backslash and an n).
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          out += "\\n";
          ++i;
        } else {
          out += c;
        }
        break;
      default: out += c;
    }
  }
  return out;
}

std::string unescape_value(std::string_view value) {
  // A value without any backslash is returned as it is, without scanning it character by
  // character.
  if (value.find('\\') == std::string_view::npos) return std::string(value);
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // A backslash as the last character has nothing after it to pair with, so it is copied as it
    // stands.
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const char next = value[i + 1];
    if (next == 'n')
      out += '\n';
    else if (next == '"' || next == '\\')
      out += next;
    else {
      out += c;
      out += next;
    }
    ++i;
  }
  return out;
}

}  // namespace zelv::texts

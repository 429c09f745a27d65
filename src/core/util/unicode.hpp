#pragma once
// Unicode text operations on UTF-8 strings: code points, upper-casing a first letter, white space
// (lower-casing is in unicode_case.hpp).
#include <cstddef>
#include <string>
#include <string_view>

namespace zelv::util {

// Decodes the code point at the start of `text` and removes it; an invalid byte yields U+FFFD and
// removes that byte. `text` must not be empty.
char32_t pop_code_point(std::string_view& text);
void append_utf8(std::string& out, char32_t c);

// The first character in upper case, the rest unchanged.
std::string upper_first(std::string_view text);

// The Unicode White_Space property.
bool is_unicode_space(char32_t c);
// The text without Unicode white space at either end.
std::string_view trim_space(std::string_view text);

}  // namespace zelv::util

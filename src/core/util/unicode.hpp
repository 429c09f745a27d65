#pragma once
// Unicode text operations on UTF-8 strings: code points, upper-casing a first letter, white space
// (lower-casing is in unicode_case.hpp).
#include <cstddef>
#include <string>
#include <string_view>

#include "core/util/utf8.hpp"

namespace zelv::util {

// The first character in upper case, the rest unchanged.
std::string upper_first(std::string_view text);

// The Unicode White_Space property.
bool is_unicode_space(char32_t c);
// The same set as the inside of an RE2 character class ("[" ZELV_UNICODE_SPACE "]"), for patterns
// written as literals.
#define ZELV_UNICODE_SPACE "\\t\\n\\x0B\\f\\r\\x{85}\\p{Z}"

// The text without Unicode white space at either end.
std::string_view trim_space(std::string_view text);

}  // namespace zelv::util

#pragma once
// Unicode lower-casing for names that are compared without regard to case (package entry paths,
// keys of configuration files): the full mapping, not only ASCII.
#include <cstdint>
#include <string>
#include <string_view>

namespace zelv::util {

// The full Unicode lower-case form of a UTF-8 text: one-to-many mappings (U+0130) and the
// final-sigma rule included. Invalid UTF-8 bytes are kept as they are.
std::string to_lower(std::string_view text);
// Appends the lower-case form of `text` to `out` (no allocation when `out` has room).
void append_lower(std::string& out, std::string_view text);
// The simple lower-case mapping of one code point.
std::uint32_t lower_code_point(std::uint32_t cp);

}  // namespace zelv::util

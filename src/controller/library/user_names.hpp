#pragma once
// Names the user types for mods and profiles.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/util/unicode.hpp"
#include "core/util/utf8.hpp"

namespace zelv::controller {

// A name the user typed (a mod's, a profile's): white space (Unicode) trimmed at both ends, then
// its first `max_chars` characters.
inline std::string trimmed_name(std::string_view text, std::size_t max_chars) {
  return std::string(util::utf8_prefix(util::trim_space(text), max_chars));
}

}  // namespace zelv::controller

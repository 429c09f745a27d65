#pragma once
// UTF-8 helpers for text that crosses from bytes (paths, archive names, files of other programs).
#include <cstddef>
#include <string>
#include <string_view>

namespace zelv::util {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Number of code points (the text is assumed valid).
std::size_t utf8_length(std::string_view text);
// The first `n` code points of the text.
std::string_view utf8_prefix(std::string_view text, std::size_t n);

}  // namespace zelv::util

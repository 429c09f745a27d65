#pragma once
// UTF-8 for text that crosses from bytes (paths, archive names, files of other programs): the one
// decoder and encoder every module uses.
#include <cstddef>
#include <string>
#include <string_view>

namespace zelv::util {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedCodePoint {
  char32_t value = 0;    // U+FFFD for an ill-formed sequence
  std::size_t size = 0;  // bytes taken, at least one
  bool valid = false;
};

// Decodes the code point that starts `text` (not empty). An ill-formed sequence takes its maximal
// subpart (the longest start of a well-formed sequence, at least one byte), so that each ill-formed
// sequence stands for one U+FFFD as the Unicode standard recommends.
DecodedCodePoint decode_utf8(std::string_view text);

// Decodes the code point at the start of `text` and removes it (see decode_utf8). `text` must not
// be empty.
char32_t pop_code_point(std::string_view& text);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t c);

// The text with every ill-formed sequence replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Number of code points (the text is assumed valid).
std::size_t utf8_length(std::string_view text);
// The start of the code point that holds the byte at `pos` (< text.size()): at most three
// continuation bytes back, so a cut there never splits a character.
std::size_t utf8_char_start(std::string_view text, std::size_t pos);
// The first `n` code points of the text.
std::string_view utf8_prefix(std::string_view text, std::size_t n);

}  // namespace zelv::util

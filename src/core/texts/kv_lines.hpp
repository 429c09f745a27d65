#pragma once
// The "key" "value" lines of a localization text, with the byte range of every value, so a copy
// of the text can be made with some values replaced in place.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace zelv::texts {

// One line `<tabs/spaces>"key"<tabs/spaces>"value"` (anything after the value's closing quote is
// ignored). `key` and `value` are views into the parsed text, which must outlive them.
struct TextLine {
  std::string_view key;        // between its quotes
  std::string_view value;      // between its quotes, escapes not resolved
  std::size_t valueStart = 0;  // byte offset of the value's first byte
  std::size_t valueEnd = 0;    // byte offset just behind the value (its closing quote)
};

// Every such line in text order; keys are not made unique. A key alone on its line, a line with a
// brace before the key and a value holding a raw line break give nothing. Never fails.
std::vector<TextLine> parse_kv_lines(std::string_view text);

// The same lines handed to `visit` one by one in text order, with no list built: for passes that
// look at each line once (a search runs over tens of megabytes on every keystroke).
void for_each_kv_line(std::string_view text, const std::function<void(const TextLine&)>& visit);

}  // namespace zelv::texts

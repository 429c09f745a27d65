#pragma once
#include <string>
#include <string_view>

namespace zelv::util {

// Every occurrence of `from` replaced by `to`, read left to right without overlaps; an empty `from`
// changes nothing.
inline void replace_text(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at; (at = text.find(from, pos)) != std::string::npos; pos = at + from.size()) {
    out.append(text, pos, at - pos);
    out += to;
  }
  if (pos == 0) return;
  out.append(text, pos);
  text = std::move(out);
}

}  // namespace zelv::util

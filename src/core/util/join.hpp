/*
 * Joins strings with a separator and reserves space once: the estimate adds a separator for each
 * part, one more than is used, so appending does not reallocate.
 */
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zelv::util {

// The parts with `separator` between them.
inline std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::size_t size = 0;
  for (const auto& p : parts) size += p.size() + separator.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace zelv::util

#include "core/texts/kv_lines.hpp"

#include <re2/re2.h>

namespace zelv::texts {
namespace {

const RE2& line_re() {
  static const RE2 re(R"re((?m)^([\t ]*)"([^"\r\n]+)"([\t ]+)"((?:[^"\\\r\n]|\\.)*)")re");
  return re;
}

}  // namespace

std::vector<TextLine> parse_kv_lines(std::string_view text) {
  std::vector<TextLine> out;
  const RE2& re = line_re();
  const re2::StringPiece all(text.data(), text.size());
  re2::StringPiece groups[5];
  std::size_t pos = 0;
  while (pos < text.size() && re.Match(all, pos, text.size(), RE2::UNANCHORED, groups, 5)) {
    const std::size_t start = static_cast<std::size_t>(groups[4].data() - text.data());
    out.push_back({std::string_view(groups[2].data(), groups[2].size()),
                   std::string_view(groups[4].data(), groups[4].size()), start, start + groups[4].size()});
    pos = static_cast<std::size_t>(groups[0].data() - text.data()) + groups[0].size();
  }
  return out;
}

}  // namespace zelv::texts

#include "core/texts/kv_lines.hpp"

#include <re2/re2.h>

#include <algorithm>

namespace zelv::texts {
namespace {

const RE2& line_re() {
  static const RE2 re(R"re((?m)^([\t ]*)"([^"\r\n]+)"([\t ]+)"((?:[^"\\\r\n]|\\.)*)")re");
  return re;
}

}  // namespace

void for_each_kv_line(std::string_view text, const std::function<void(const TextLine&)>& visit) {
  const RE2& re = line_re();
  const re2::StringPiece all(text.data(), text.size());
  re2::StringPiece groups[5];
  // Nothing in the pattern crosses a line feed and it starts at a line start, so the unanchored
  // search over the text finds exactly the lines on which an anchored match succeeds. Matching
  // line by line lets the matcher skip the lines that cannot match (braces, comments, blanks)
  // without looking at them, and run its one-pass mode on the others.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::size_t first = start;
    while (first < end && (text[first] == '\t' || text[first] == ' ')) ++first;
    if (first < end && text[first] == '"' && re.Match(all, start, end, RE2::ANCHOR_START, groups, 5)) {
      const std::size_t at = static_cast<std::size_t>(groups[4].data() - text.data());
      visit({std::string_view(groups[2].data(), groups[2].size()), std::string_view(groups[4].data(), groups[4].size()),
             at, at + groups[4].size()});
    }
    start = end + 1;
  }
}

std::vector<TextLine> parse_kv_lines(std::string_view text) {
  std::vector<TextLine> out;
  // One allocation: at most one entry per line.
  out.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for_each_kv_line(text, [&](const TextLine& line) { out.push_back(line); });
  return out;
}

}  // namespace zelv::texts

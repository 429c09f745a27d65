#include "core/texts/search.hpp"

#include <re2/re2.h>

#include <algorithm>

#include "core/texts/escape.hpp"
#include "core/texts/kv_lines.hpp"
#include "core/util/unicode.hpp"
#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"

namespace zelv::texts {
namespace {

// The file's own header entries are not texts a user would replace.
bool is_header_key(std::string_view key) {
  // Case folding can make a key a few bytes longer ("K" as the Kelvin sign), never more than 3x.
  if (key.size() < 6 || key.size() > 24) return false;
  static const RE2 re("(?i)^(language|tokens)$");
  return RE2::FullMatch(re2::StringPiece(key.data(), key.size()), re);
}

// A ranked line, kept as views into the texts until it is known to be among the best.
struct Candidate {
  int rank = 0;
  std::size_t value_len = 0;  // UTF-16 units of the unescaped value
  std::size_t seq = 0;        // kind order, then file order: ties keep it
  std::string_view kind;
  std::string_view key;
  std::string_view raw_value;
};

}  // namespace

std::size_t utf16_length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;  // a code point starts here
    if ((c & 0xF8) == 0xF0) ++n;  // four-byte sequences need a surrogate pair
  }
  return n;
}

UserTexts user_texts(std::span<const library::TextItem> items) {
  UserTexts out;
  for (const auto& item : items) out.insert_or_assign(item.kind + "/" + item.key, item.value);
  return out;
}

std::vector<SearchResult> search_texts(const GameTexts& texts, std::string_view query, const UserTexts& mine,
                                       std::size_t limit) {
  const std::string q = util::to_lower(util::trim_space(query));
  if (util::utf8_length(q) < 2) return {};

  std::vector<Candidate> found;
  std::string value, lv, lk;
  for (auto kind : kTextKinds) {
    auto it = texts.find(kind);
    if (it == texts.end()) continue;
    for_each_kv_line(it->second, [&](const TextLine& line) {
      if (is_header_key(line.key)) return;
      value = unescape_value(line.value);
      lv.clear();
      util::append_lower(lv, value);
      int rank;
      if (lv == q) {
        rank = 0;
      } else if (lv.starts_with(q)) {
        rank = 1;
      } else if (lv.find(q) != std::string::npos) {
        rank = 2 + static_cast<int>(std::min<std::size_t>(utf16_length(lv) / 40, 5));
      } else {
        lk.clear();
        util::append_lower(lk, line.key);
        if (lk.find(q) == std::string::npos) return;
        rank = 8;
      }
      found.push_back({rank, utf16_length(value), found.size(), kind, line.key, line.value});
    });
  }

  // The order of a stable sort by rank, value length and key length; only the best are sorted.
  const auto better = [](const Candidate& a, const Candidate& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.value_len != b.value_len) return a.value_len < b.value_len;
    if (a.key.size() != b.key.size()) return a.key.size() < b.key.size();
    return a.seq < b.seq;
  };
  const std::size_t n = std::min(limit, found.size());
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n), found.end(), better);

  std::vector<SearchResult> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Candidate& c = found[i];
    SearchResult r{std::string(c.kind), std::string(c.key), unescape_value(c.raw_value), std::nullopt, c.rank};
    if (auto m = mine.find(r.kind + "/" + r.key); m != mine.end()) r.mine = m->second;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace zelv::texts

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

struct Ranked {
  SearchResult result;
  std::size_t value_len = 0;  // UTF-16 units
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

UserTexts user_texts(std::span<const TextItem> items) {
  UserTexts out;
  for (const auto& item : items) out.insert_or_assign(item.kind + "/" + item.key, item.value);
  return out;
}

std::vector<SearchResult> search_texts(const GameTexts& texts, std::string_view query, const UserTexts& mine,
                                       std::size_t limit) {
  const std::string q = util::to_lower(util::trim_space(query));
  if (util::utf8_length(q) < 2) return {};

  std::vector<Ranked> found;
  std::string lv, lk;
  for (auto kind : kTextKinds) {
    auto it = texts.find(kind);
    if (it == texts.end()) continue;
    for (const TextLine& line : parse_kv_lines(it->second)) {
      if (is_header_key(line.key)) continue;
      std::string value = unescape_value(line.value);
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
        if (lk.find(q) == std::string::npos) continue;
        rank = 8;
      }
      Ranked r;
      r.value_len = utf16_length(value);
      r.result = {std::string(kind), std::string(line.key), std::move(value), std::nullopt, rank};
      found.push_back(std::move(r));
    }
  }

  std::stable_sort(found.begin(), found.end(), [](const Ranked& a, const Ranked& b) {
    if (a.result.rank != b.result.rank) return a.result.rank < b.result.rank;
    if (a.value_len != b.value_len) return a.value_len < b.value_len;
    return a.result.key.size() < b.result.key.size();
  });
  if (found.size() > limit) found.resize(limit);

  std::vector<SearchResult> out;
  out.reserve(found.size());
  for (auto& r : found) {
    if (auto m = mine.find(r.result.kind + "/" + r.result.key); m != mine.end()) r.result.mine = m->second;
    out.push_back(std::move(r.result));
  }
  return out;
}

}  // namespace zelv::texts

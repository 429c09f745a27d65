#include "core/util/unicode_case.hpp"

#include <algorithm>
#include <vector>

#include "core/util/unicode_lower_table.hpp"

namespace zelv::util {
namespace {

constexpr std::uint32_t kInvalid = 0xFFFFFFFF;

// Decodes the code point at `i`; an invalid sequence gives kInvalid and a length of 1.
std::uint32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  len = 1;
  if (c < 0x80) return c;
  unsigned char lo = 0x80, hi = 0xBF;
  std::size_t n;
  std::uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
  else if (c == 0xE0) { n = 3; cp = c & 0x0F; lo = 0xA0; }
  else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) { n = 3; cp = c & 0x0F; }
  else if (c == 0xED) { n = 3; cp = c & 0x0F; hi = 0x9F; }
  else if (c == 0xF0) { n = 4; cp = c & 0x07; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) { n = 4; cp = c & 0x07; }
  else if (c == 0xF4) { n = 4; cp = c & 0x07; hi = 0x8F; }
  else return kInvalid;
  if (i + n > s.size()) return kInvalid;
  if (b(1) < lo || b(1) > hi) return kInvalid;
  for (std::size_t k = 1; k < n; ++k) {
    if (k > 1 && (b(k) < 0x80 || b(k) > 0xBF)) return kInvalid;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  len = n;
  return cp;
}

void encode(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool in_ranges(const detail::CodeRange* table, std::size_t count, std::uint32_t cp) {
  const auto* end = table + count;
  const auto* it = std::upper_bound(table, end, cp,
                                    [](std::uint32_t v, const detail::CodeRange& r) { return v < r.first; });
  return it != table && cp <= (it - 1)->last;
}

bool ignorable(std::uint32_t cp) {
  return cp != kInvalid && in_ranges(detail::kCaseIgnorable, detail::kCaseIgnorableCount, cp);
}
bool cased(std::uint32_t cp) { return cp != kInvalid && in_ranges(detail::kCased, detail::kCasedCount, cp); }

// A capital sigma at `i` is word-final when a cased letter precedes it and none follows it,
// case-ignorable characters skipped on both sides.
bool final_sigma(const std::vector<std::uint32_t>& cps, std::size_t i) {
  std::size_t j = i;
  bool before = false;
  while (j > 0) {
    std::uint32_t c = cps[--j];
    if (ignorable(c)) continue;
    before = cased(c);
    break;
  }
  if (!before) return false;
  for (std::size_t k = i + 1; k < cps.size(); ++k) {
    if (ignorable(cps[k])) continue;
    return !cased(cps[k]);
  }
  return true;
}

}  // namespace

std::uint32_t lower_code_point(std::uint32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  const auto* end = detail::kLowerPairs + detail::kLowerPairCount;
  const auto* it = std::lower_bound(detail::kLowerPairs, end, cp,
                                    [](const detail::LowerPair& p, std::uint32_t v) { return p.from < v; });
  return (it != end && it->from == cp) ? it->to : cp;
}

void append_lower(std::string& out, std::string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::size_t at = out.size();
    out.append(text);
    for (std::size_t i = at; i < out.size(); ++i)
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    return;
  }
  // Decode once; the sigma rule needs the neighbours of a character.
  std::vector<std::uint32_t> cps;
  std::vector<unsigned char> raw;  // the byte of each invalid sequence, kept as it was
  cps.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    std::uint32_t cp = decode(text, i, len);
    cps.push_back(cp);
    if (cp == kInvalid) raw.push_back(static_cast<unsigned char>(text[i]));
    i += len;
  }
  std::size_t next_raw = 0;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    std::uint32_t cp = cps[i];
    if (cp == kInvalid) out += static_cast<char>(raw[next_raw++]);
    else if (cp == 0x130) out += "i\xCC\x87";  // İ → i + combining dot above
    else if (cp == 0x3A3) encode(out, final_sigma(cps, i) ? 0x3C2 : 0x3C3);
    else encode(out, lower_code_point(cp));
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower(out, text);
  return out;
}

}  // namespace zelv::util

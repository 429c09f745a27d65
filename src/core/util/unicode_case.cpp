/*
 * Lower-cases UTF-8 with the generated tables. lower_code_point looks a single code point up in
 * kLowerPairs. append_lower adds the two rules the table cannot hold: U+0130 becoming two code
 * points, and capital sigma taking its final form, which final_sigma decides from the
 * case-ignorable and cased ranges. ASCII-only input takes a byte loop and is never decoded.
 */
#include "core/util/unicode_case.hpp"

#include <algorithm>
#include <vector>

#include "core/util/ascii.hpp"
#include "core/util/unicode_lower_table.hpp"
#include "core/util/utf8.hpp"

namespace zelv::util {
namespace {

// Marks an ill-formed sequence among the decoded code points; ignorable and cased both reject it,
// so it acts as an uncased letter.
constexpr std::uint32_t kInvalid = 0xFFFFFFFF;

bool in_ranges(const detail::CodeRange* table, std::size_t count, std::uint32_t cp) {
  const auto* end = table + count;
  const auto* it =
      std::upper_bound(table, end, cp, [](std::uint32_t v, const detail::CodeRange& r) { return v < r.first; });
  // upper_bound finds the first range starting after cp, so cp is inside only if the range before
  // reaches it, e.g. ranges [65,90],[97,122] and cp 95 fail since 95 > 90.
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
  // Scans left past ignorable characters; the first other character decides, and reaching the
  // start means nothing cased precedes.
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
  // Only ignorable characters after the sigma count as word-final.
  return true;
}

}  // namespace

std::uint32_t lower_code_point(std::uint32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(ascii_lower(static_cast<char>(cp)));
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
    for (std::size_t i = at; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
    return;
  }
  // Decode once; the sigma rule needs the neighbours of a character.
  std::vector<std::uint32_t> cps;
  std::vector<std::string_view> raw;  // the bytes of each ill-formed sequence, kept as they were
  cps.reserve(text.size());
  for (std::string_view rest = text; !rest.empty();) {
    const DecodedCodePoint d = decode_utf8(rest);
    cps.push_back(d.valid ? d.value : kInvalid);
    if (!d.valid) raw.push_back(rest.substr(0, d.size));
    rest.remove_prefix(d.size);
  }
  std::size_t next_raw = 0;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    std::uint32_t cp = cps[i];
    // Invalid entries are met in order, so next_raw pairs each one with its own original bytes.
    if (cp == kInvalid)
      out += raw[next_raw++];
    else if (cp == 0x130)
      out += "i\xCC\x87";  // İ → i + combining dot above
    else if (cp == 0x3A3)
      append_utf8(out, final_sigma(cps, i) ? 0x3C2 : 0x3C3);
    else
      append_utf8(out, lower_code_point(cp));
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower(out, text);
  return out;
}

}  // namespace zelv::util

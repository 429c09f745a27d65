#pragma once
// Tables behind util::to_lower (generated; see scripts/gen_unicode_lower.py).
#include <cstddef>
#include <cstdint>

namespace zelv::util::detail {

struct LowerPair {
  std::uint32_t from;
  std::uint32_t to;
};
struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};

// One-to-one lower-case mappings, ascending by `from`. The only one-to-many mapping (U+0130) and
// the final-sigma rule are handled in code.
extern const LowerPair kLowerPairs[];
extern const std::size_t kLowerPairCount;
// Characters skipped when the final-sigma rule looks for a neighbouring letter, ascending.
extern const CodeRange kCaseIgnorable[];
extern const std::size_t kCaseIgnorableCount;
// Cased characters that are not case-ignorable, ascending.
extern const CodeRange kCased[];
extern const std::size_t kCasedCount;

}  // namespace zelv::util::detail

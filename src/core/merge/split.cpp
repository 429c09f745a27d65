/*
 * Splits the items into those with pak slots of their own and those folded into the merged
 * package, counting one slot per unit.
 */
#include "core/merge/split.hpp"

#include "core/deploy/slots.hpp"

namespace zelv::merge {

SplitResult split_overflow(std::span<const deploy::DeployItem> items, std::size_t pseudo) {
  // Guards the subtraction: pseudo at or above kSlotCount leaves zero slots.
  const std::size_t slots = pseudo >= deploy::kSlotCount ? 0 : deploy::kSlotCount - pseudo;
  std::size_t total = 0;
  for (const auto& item : items) total += item.units.size();
  SplitResult r;
  if (total <= slots) {
    r.direct.assign(items.begin(), items.end());
    return r;
  }
  const std::size_t room = slots == 0 ? 0 : slots - 1;  // one slot stays for the merged package
  std::size_t sum = 0;
  std::size_t i = 0;
  for (; i < items.size(); ++i) {
    sum += items[i].units.size();
    // With slots 10, room is 9, so items of 4, 4 and 3 units break at the third (sum 11).
    if (sum > room) break;
    r.direct.push_back(items[i]);
  }
  r.overflow.assign(items.begin() + static_cast<std::ptrdiff_t>(i), items.end());
  return r;
}

}  // namespace zelv::merge

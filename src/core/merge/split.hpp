#pragma once
// Which enabled mods get pak slots of their own and which go into the merged package.
#include <cstddef>
#include <span>
#include <vector>

#include "core/deploy/deploy_item.hpp"

namespace zelv::merge {

struct SplitResult {
  std::vector<deploy::DeployItem> direct;
  std::vector<deploy::DeployItem> overflow;
};

// Every unit takes one of the 98 slots and each of the `pseudo` program packages one more. When
// everything fits all items are direct; otherwise one slot is kept for the merged package, the
// items stay direct while their running unit total is at most 97 - pseudo, and the first item past
// that and every item after it overflow (a later small item included, so the order of strength is
// kept).
SplitResult split_overflow(std::span<const deploy::DeployItem> items, std::size_t pseudo);

}  // namespace zelv::merge

#pragma once
// The user's replacement items as JSON.
#include <span>

#include "core/json/json.hpp"
#include "core/texts/records.hpp"

namespace zelv::texts {

// [{"kind", "key", "value", "original"}, ...] in item order.
json::Value items_to_json(std::span<const TextItem> items);

}  // namespace zelv::texts

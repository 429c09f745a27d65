#pragma once
// The user's replacement items as JSON.
#include <span>

#include "core/json/json.hpp"
#include "core/library/records.hpp"

namespace zelv::texts {

// [{"kind", "key", "value", "original"}, ...] in item order.
json::Value items_to_json(std::span<const library::TextItem> items);

}  // namespace zelv::texts

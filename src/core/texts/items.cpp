/*
 * Turns the user's replacement items into a JSON array of objects, one per item, in their given
 * order.
 */
#include "core/texts/items.hpp"

namespace zelv::texts {

json::Value items_to_json(std::span<const library::TextItem> items) {
  json::Value list = json::Value::array();
  for (const library::TextItem& item : items) {
    json::Value o = json::Value::object();
    o["kind"] = item.kind;
    o["key"] = item.key;
    o["value"] = item.value;
    o["original"] = item.original;
    list.push_back(std::move(o));
  }
  return list;
}

}  // namespace zelv::texts

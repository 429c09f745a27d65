#include "app/tour.hpp"

#include "core/json/json.hpp"
#include "core/util/utf8.hpp"

namespace zelv::app {

std::vector<TourItem> tour_items(std::string_view list) {
  std::vector<TourItem> out;
  for (std::size_t at = 0;;) {
    const std::size_t comma = list.find(',', at);
    const std::string_view item = list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    TourItem t{std::string(item), std::string(item), std::nullopt};
    if (const std::size_t colon = item.find(':'); colon != std::string_view::npos) {
      t.page = std::string(item.substr(0, colon));
      t.action = std::string(item.substr(colon + 1));
    }
    out.push_back(std::move(t));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return out;
}

std::string tour_script(const TourItem& item) {
  const std::string action = item.action ? json::dump_compact(json::Value(util::utf8_lossy(*item.action))) : "null";
  return "window.__nav && window.__nav(" + json::dump_compact(json::Value(util::utf8_lossy(item.page))) + ", " + action + ")";
}

std::chrono::milliseconds tour_pause(const TourItem& item) {
  return std::chrono::milliseconds(item.page == "wardrobe" ? 6000 : 1800);
}

}  // namespace zelv::app

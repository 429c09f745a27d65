#pragma once
// The screenshot tour: the program walks a list of pages by itself, telling an outside tool which
// page it shows, then quits. Only started when ZELV_SCREENSHOT names a folder.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::app {

inline constexpr std::string_view kDefaultTourPages = "mods,wardrobe,profiles,tools,settings,support";

struct TourItem {
  std::string text;                   // the item as listed
  std::string page;
  std::optional<std::string> action;  // after the first ":"
};

// Splits the list at every "," (empty items kept, nothing trimmed), each item at its first ":".
std::vector<TourItem> tour_items(std::string_view list);

// The script that asks the page for one item: window.__nav(page, action or null), both as JSON.
std::string tour_script(const TourItem& item);

// How long a page is given to draw: 6 s for the wardrobe, 1.8 s for the others.
std::chrono::milliseconds tour_pause(const TourItem& item);

}  // namespace zelv::app

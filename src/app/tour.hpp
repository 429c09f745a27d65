#pragma once
// The screenshot tour: the program walks a list of pages by itself, telling an outside tool which
// page it shows, then quits. Only started when ZELV_SCREENSHOT names a folder.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"

namespace zelv::app {

inline constexpr std::string_view kDefaultTourPages = "mods,wardrobe,profiles,tools,settings,support";

struct TourItem {
  std::string text;  // the item as listed
  std::string page;
  std::optional<std::string> action;  // after the first ":"
};

// Splits the list at every "," (empty items kept, nothing trimmed), each item at its first ":".
std::vector<TourItem> tour_items(std::string_view list);

// The script that asks the page for one item: window.__nav(page, action or null), both as JSON.
std::string tour_script(const TourItem& item);

// How long a page is given to draw: 6 s for the wardrobe, 1.8 s for the others.
std::chrono::milliseconds tour_pause(const TourItem& item);

// The picture of the item at `index` (from 1): "01-mods.png"; the page's characters other than ASCII
// letters, digits, "-" and "_" become "_", so a listed page never names another place.
std::string tour_shot_name(std::size_t index, const TourItem& item);

using TourSleep = std::function<void(std::chrono::milliseconds)>;

// The body of the tour thread: after the page has booted, each item is asked of the page, named in
// `current.txt` and, once drawn, written as a picture; then `done.txt` and the program quits. Every
// failure of a file or of the page is ignored.
void screenshot_tour(App& app, const std::filesystem::path& folder, std::string_view list, const TourSleep& sleep);

// Starts the tour on a thread of its own when ZELV_SCREENSHOT holds a folder; the list is
// ZELV_PAGES when it is set to valid UTF-8 (empty included), else the default pages.
void start_screenshot_tour(App& app, const std::optional<std::string>& folder, const std::optional<std::string>& pages);

}  // namespace zelv::app

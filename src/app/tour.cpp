/*
 * Parses the tour list into items and turns each into a navigation script, a pause and a picture
 * name. The tour itself runs on a background thread. Sleeping is passed in as TourSleep, so the
 * whole loop can be driven without real waiting.
 */
#include "app/tour.hpp"

#include <thread>

#include "controller/runtime/job_group.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/util/utf8.hpp"

namespace zelv::app {

std::vector<TourItem> tour_items(std::string_view list) {
  std::vector<TourItem> out;
  // Each pass takes the text up to the next comma: "a,,b" yields three items, the middle one
  // empty, and an empty list yields one empty item.
  for (std::size_t at = 0;;) {
    const std::size_t comma = list.find(',', at);
    const std::string_view item =
        list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    // Without a colon the whole item is the page and the action stays none; "mods:open" gives page
    // "mods" and action "open".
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
  // Both texts go through utf8_lossy and are then written as JSON strings, so quotes or
  // backslashes in a listed item stay inside the string literals of the script.
  const std::string action = item.action ? json::dump_compact(json::Value(util::utf8_lossy(*item.action))) : "null";
  return "window.__nav && window.__nav(" + json::dump_compact(json::Value(util::utf8_lossy(item.page))) + ", " +
         action + ")";
}

std::chrono::milliseconds tour_pause(const TourItem& item) {
  return std::chrono::milliseconds(item.page == "wardrobe" ? 6000 : 1800);
}

std::string tour_shot_name(std::size_t index, const TourItem& item) {
  // Index 7 gives "07" and 12 gives "12"; from 100 on the number simply grows longer.
  std::string name = index < 10 ? "0" + std::to_string(index) : std::to_string(index);
  name += '-';
  for (char c : item.page) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    name += plain ? c : '_';
  }
  return name + ".png";
}

void screenshot_tour(App& app, const std::filesystem::path& folder, std::string_view list, const TourSleep& sleep) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto items = tour_items(list);
  sleep(std::chrono::seconds(3));
  // A slow machine may need longer than that to boot the page; a page that never boots still
  // lets the tour end.
  for (int waited = 0; !app.state.ui_ready && waited < 300; ++waited) sleep(std::chrono::milliseconds(100));
  // Items are numbered from 1 in the picture names, and the picture is taken only after the pause
  // so the page has had its time to draw.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TourItem& item = items[i];
    // The window is read again at each step, so without a window the script and the picture are
    // skipped instead of failing.
    if (auto w = app.window) w->run_script(tour_script(item));
    (void)fsutil::write_atomic(folder / "current.txt", item.text);
    sleep(tour_pause(item));
    if (auto w = app.window) (void)w->save_snapshot(folder / tour_shot_name(i + 1, item));
  }
  (void)fsutil::write_atomic(folder / "done.txt", "1");
  quit(app);
}

void start_screenshot_tour(App& app, const std::optional<std::string>& folder,
                           const std::optional<std::string>& pages) {
  // An unset or empty folder means no tour at all.
  if (!folder || folder->empty()) return;
  std::string list(kDefaultTourPages);
  // Invalid UTF-8 in the page list falls back to the default list, while a valid empty one yields
  // a single empty item.
  if (pages && util::is_valid_utf8(*pages)) list = *pages;
  controller::background().spawn(
      "screenshot tour", [&app, dir = std::filesystem::path(*folder), list = std::move(list)] {
        screenshot_tour(app, dir, list, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
      });
}

}  // namespace zelv::app

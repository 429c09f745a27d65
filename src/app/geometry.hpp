#pragma once
// The main window's saved geometry (window.json), the monitor test of a saved position and the
// window's background colour for the theme; pure functions, the GTK side only feeds them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelv::app {

inline constexpr int kDefaultWidth = 1220, kDefaultHeight = 800;
inline constexpr int kMinWidth = 940, kMinHeight = 600;

struct SavedGeometry {
  double width = kDefaultWidth, height = kDefaultHeight;
  std::optional<std::pair<double, double>> position;  // the outer frame's top-left corner
};

// Reads window.json: a saved size of at least 940 × 600 (with the position when both x and y are
// numbers), else the default 1220 × 800 without a position.
SavedGeometry read_geometry(const std::filesystem::path& file);

struct WindowFacts {
  double scale = 1;                // the window's scale factor (1 when unknown)
  int x = 0, y = 0;                // outer position, physical pixels
  unsigned width = 0, height = 0;  // inner size, physical pixels
};
// The compact JSON text of window.json: {"x","y","width","height"} in logical pixels.
std::string geometry_json(const WindowFacts& facts);
// Writes it atomically; a failure is ignored (the previous file then stays whole).
void write_geometry(const std::filesystem::path& file, const WindowFacts& facts);

struct MonitorRect {
  double x = 0, y = 0, width = 0, height = 0;  // physical pixels
  double scale = 1;
};
// Whether the logical point (a saved top-left corner) lies well inside one of the monitors: up to 50
// pixels left of or above it, and more than 100 inside its right and bottom edges.
bool fits_monitor(std::span<const MonitorRect> monitors, double x, double y);

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
inline constexpr Rgba kLightBackground{236, 238, 245, 255};
inline constexpr Rgba kDarkBackground{13, 13, 18, 255};
// "light" and "dark" (exactly) choose their colour; anything else follows the desktop's colour
// scheme (`prefers_light`: the settings portal's answer; none gives dark).
Rgba effective_theme(std::string_view theme, std::optional<bool> prefers_light);

}  // namespace zelv::app

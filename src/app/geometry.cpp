/*
 * Reads and writes window.json in logical pixels, falls back to the defaults for a size below the
 * minimum, and decides whether a saved corner still lands on a monitor and which background the
 * theme gives.
 */
#include "app/geometry.hpp"

#include <cmath>

#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"

namespace zelv::app {

namespace {

double number_or_zero(const json::Value& obj, const char* key) {
  if (!obj.is_object()) return 0;
  auto it = obj.find(key);
  return it != obj.end() && it->is_number() ? it->get<double>() : 0;
}

}  // namespace

SavedGeometry read_geometry(const std::filesystem::path& file) {
  SavedGeometry g;
  const auto v = fsutil::read_json_file(file);
  if (!v) return g;
  const double w = number_or_zero(*v, "width"), h = number_or_zero(*v, "height");
  // Written negated so that a NaN size fails too; a missing or non-numeric member reads as 0 and
  // also falls back to the defaults.
  if (!(w >= kMinWidth && h >= kMinHeight)) return g;
  g.width = w;
  g.height = h;
  const auto x = v->find("x"), y = v->find("y");
  if (x != v->end() && y != v->end() && x->is_number() && y->is_number())
    g.position = std::pair{x->get<double>(), y->get<double>()};
  return g;
}

std::string geometry_json(const WindowFacts& f) {
  // Physical pixels become logical: at scale 2 a width of 2440 is saved as 1220; a zero or
  // non-finite scale counts as 1.
  const double s = f.scale > 0 && std::isfinite(f.scale) ? f.scale : 1;
  json::Value v = json::Value::object();
  v["x"] = f.x / s;
  v["y"] = f.y / s;
  v["width"] = f.width / s;
  v["height"] = f.height / s;
  return json::dump_compact(v);
}

void write_geometry(const std::filesystem::path& file, const WindowFacts& facts) {
  (void)fsutil::write_atomic(file, geometry_json(facts));
}

bool fits_monitor(std::span<const MonitorRect> monitors, double x, double y) {
  for (const auto& m : monitors) {
    const double s = m.scale > 0 ? m.scale : 1;
    const double mx = m.x / s, my = m.y / s, mw = m.width / s, mh = m.height / s;
    // Each monitor is taken in logical pixels by its own scale: for 0,0,1920×1080 at scale 1 the
    // corner must have x from -50 to under 1820 and y from -50 to under 980.
    if (x >= mx - 50 && y >= my - 50 && x < mx + mw - 100 && y < my + mh - 100) return true;
  }
  return false;
}

Rgba effective_theme(std::string_view theme, std::optional<bool> prefers_light) {
  if (theme == "light") return kLightBackground;
  if (theme == "dark") return kDarkBackground;
  return prefers_light.value_or(false) ? kLightBackground : kDarkBackground;
}

}  // namespace zelv::app

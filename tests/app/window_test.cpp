// The main window's saved geometry, the monitor test and the background colour.
#include <gtest/gtest.h>

#include "app/geometry.hpp"
#include "support/temp_dir.hpp"

namespace zelv::app {
namespace {

// The expectations below show how size and position fall back: a missing file, an array or text
// that is not JSON gives 1220 by 800 with no position. A width under 940 (939.5) or a width given
// as a string resets the whole size to that default. An x given as a string keeps the size but
// drops the position. A leading UTF-8 byte-order mark is skipped.
TEST(Geometry, ReadingWindowJson) {
  struct Case {
    std::optional<std::string> text;
    double w, h;
    std::optional<std::pair<double, double>> pos;
  };
  using P = std::pair<double, double>;
  const std::vector<Case> cases = {
      {std::nullopt, 1220, 800, std::nullopt},
      {R"({"x":10,"y":20,"width":939.5,"height":800})", 1220, 800, std::nullopt},
      {R"({"width":1300,"height":700})", 1300, 700, std::nullopt},
      {R"({"x":"10","y":20,"width":1300,"height":700})", 1300, 700, std::nullopt},
      {R"({"x":10.5,"y":-20,"width":940,"height":600})", 940, 600, P{10.5, -20}},
      {"\xEF\xBB\xBF{\"x\":1,\"y\":2,\"width\":1000.0,\"height\":650}", 1000, 650, P{1, 2}},
      {R"([1220,800])", 1220, 800, std::nullopt},
      {"not json", 1220, 800, std::nullopt},
      {R"({"width":"1300","height":700})", 1220, 800, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("(missing)"));
    // Each case gets its own empty folder, so the missing-file case sees no file left over from an
    // earlier case.
    test::TempDir dir;
    if (c.text) test::write_file(dir / "window.json", *c.text);
    const auto g = read_geometry(dir / "window.json");
    EXPECT_EQ(g.width, c.w);
    EXPECT_EQ(g.height, c.h);
    EXPECT_EQ(g.position, c.pos);
  }
}

TEST(Geometry, WritingWindowJson) {
  struct Case {
    WindowFacts facts;
    std::string text;
  };
  // The first value of the facts divides the rest: 300/1.5 = 200 and 1830/1.5 = 1220. A zero
  // leaves x, y and the size as given.
  for (const auto& c : {Case{{1, 10, 20, 1220, 800}, R"({"x":10.0,"y":20.0,"width":1220.0,"height":800.0})"},
                        Case{{1.5, 300, 150, 1830, 1200}, R"({"x":200.0,"y":100.0,"width":1220.0,"height":800.0})"},
                        Case{{0, -5, 7, 940, 600}, R"({"x":-5.0,"y":7.0,"width":940.0,"height":600.0})"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(geometry_json(c.facts), c.text);
  }
  // The round trip checks that write_geometry stores what read_geometry accepts back.
  test::TempDir dir;
  write_geometry(dir / "window.json", {1, 10, 20, 1300, 700});
  const auto g = read_geometry(dir / "window.json");
  EXPECT_EQ(g.width, 1300);
  EXPECT_EQ(g.position, (std::pair<double, double>{10, 20}));
}

TEST(Geometry, SavedCornerMustLieWellInsideAMonitor) {
  const std::vector<MonitorRect> one = {{0, 0, 1920, 1080, 1}};
  const std::vector<MonitorRect> two = {{0, 0, 1920, 1080, 1}, {1920, 0, 2560, 1440, 2}};
  struct Case {
    std::string what;
    const std::vector<MonitorRect>* monitors;
    double x, y;
    bool fits;
  };
  const std::vector<MonitorRect> none;
  // The corner may stick out 50 past the left or top edge (-50 fits, -51 does not) and must stay
  // more than 100 inside the right and bottom edges (1820 = 1920 - 100 fails, 1819.5 fits). With a
  // factor of 2, the second monitor starts at logical x 960, so 970 lies on it.
  for (const auto& c : {Case{"inside", &one, 100, 100, true}, Case{"50 left and above", &one, -50, -50, true},
                        Case{"51 left", &one, -51, 0, false}, Case{"right edge minus 100 is out", &one, 1820, 0, false},
                        Case{"just inside the right edge", &one, 1819.5, 979.5, true},
                        Case{"bottom edge minus 100 is out", &one, 0, 980, false},
                        Case{"second monitor in logical pixels", &two, 1920 / 2.0 + 10, 10, true},
                        Case{"no monitors", &none, 0, 0, false}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fits_monitor(*c.monitors, c.x, c.y), c.fits);
  }
}

TEST(Geometry, BackgroundColourForTheTheme) {
  struct Case {
    std::string theme;
    std::optional<bool> light;
    Rgba colour;
  };
  // Only lowercase "light" and "dark" override the system answer; "Light" follows it like
  // "system". With no system answer, the dark colour is chosen.
  for (const auto& c : {Case{"light", false, kLightBackground}, Case{"dark", true, kDarkBackground},
                        Case{"Light", true, kLightBackground}, Case{"Light", false, kDarkBackground},
                        Case{"system", std::nullopt, kDarkBackground}, Case{"system", true, kLightBackground}}) {
    SCOPED_TRACE(c.theme);
    EXPECT_EQ(effective_theme(c.theme, c.light), c.colour);
  }
  // These pin the exact RGBA values of both colours.
  EXPECT_EQ(kLightBackground, (Rgba{236, 238, 245, 255}));
  EXPECT_EQ(kDarkBackground, (Rgba{13, 13, 18, 255}));
}

}  // namespace
}  // namespace zelv::app

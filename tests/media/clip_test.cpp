// The background clip made without the web view, on small sizes: what the frames show (cover
// scaling, a picture's zoom, a video's timing and end), progress and cancel, and files that are no
// picture or video.
#include "core/media/clip.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/media_files.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {

namespace fs = std::filesystem;
using media::ClipErrorKind;
using media::ClipSettings;

// A small frame keeps the encoder quick; everything else is as the program records.
ClipSettings small(double seconds, bool zoom = true) {
  ClipSettings s;
  s.seconds = seconds;
  s.zoom = zoom;
  s.width = 320;
  s.height = 180;
  return s;
}

// The width of the bright run through the middle row of a frame.
int bright_width(const DecodedFrame& f) {
  int n = 0;
  for (int x = 0; x < f.width; ++x) n += f.at(x, f.height / 2) > 128;
  return n;
}

class Clip : public ::testing::Test {
 protected:
  TempDir dir_;
  fs::path out_ = dir_ / "clip.webm";
};

// A 4:3 picture of 160 by 120, black with a white 20-pixel square in the middle and a white band
// at its top: covering 320 by 180 doubles it and cuts the band off.
TEST_F(Clip, APictureCoversTheFrameAndZoomsByItsGrowthOrStaysStill) {
  const fs::path png = dir_ / "p.png";
  write_png(png, 160, 120, [](int, int x, int y) -> Rgb {
    const bool white = (x >= 70 && x < 90 && y >= 50 && y < 70) || y < 10;
    return white ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  });
  for (const bool zoom : {true, false}) {
    SCOPED_TRACE(zoom);
    std::vector<double> seen;
    ASSERT_TRUE(media::make_clip(png, false, small(1, zoom), out_,
                                 {.progress = [&](double p) { seen.push_back(p); }, .cancelled = {}}));
    EXPECT_EQ(read_file(out_).substr(0, 4), "\x1A\x45\xDF\xA3");
    const auto frames = decode_frames(out_);
    ASSERT_EQ(frames.size(), 30u);
    EXPECT_EQ(frames.front().width, 320);
    EXPECT_EQ(frames.front().height, 180);
    EXPECT_NEAR(bright_width(frames.front()), 40, 2);
    EXPECT_NEAR(bright_width(frames.back()), zoom ? 43.2 : 40, 1.5);
    int top = 0;
    for (int x = 0; x < 320; ++x) top += frames.front().at(x, 2) > 128;
    EXPECT_EQ(top, 0) << "the band above the covered part";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 1);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  }
}

// A video of 10 frames a second, each frame a grey level of its own: the clip shows each frame
// for its tenth of a second, and ends with the video or at the length, whichever comes first.
TEST_F(Clip, AVideoKeepsItsTimingAndEndsWithTheVideoOrTheLength) {
  const fs::path video = dir_ / "v.mkv";
  write_video(video, 64, 48, 10, 10, [](int i, int, int) -> Rgb {
    const auto v = static_cast<std::uint8_t>(20 + i * 20);
    return {v, v, v};
  });
  for (const auto& [seconds, want] : std::vector<std::pair<double, std::size_t>>{{4, 30}, {0.5, 15}}) {
    SCOPED_TRACE(seconds);
    ASSERT_TRUE(media::make_clip(video, true, small(seconds), out_));
    const auto frames = decode_frames(out_);
    ASSERT_EQ(frames.size(), want);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const DecodedFrame& f = frames[i];
      // The source's grey in studio range, as the encoder stores it.
      const double grey = 16 + (20 + static_cast<double>(i / 3) * 20) * 219 / 255;
      EXPECT_NEAR(f.at(f.width / 2, f.height / 2), grey, 6) << "frame " << i;
    }
  }
  // WebM keeps its times in milliseconds: a 30-frame clip of its own kind stays 30 frames.
  const fs::path webm = dir_ / "v.webm";
  ASSERT_TRUE(media::make_clip(video, true, small(1), webm));
  ASSERT_TRUE(media::make_clip(webm, true, small(4), out_));
  EXPECT_EQ(decode_frames(out_).size(), 30u);
}

TEST_F(Clip, ACancelStopsTheClipAndLeavesNoFile) {
  const fs::path png = dir_ / "p.png";
  write_png(png, 32, 32, [](int, int x, int) -> Rgb { return {static_cast<std::uint8_t>(x * 8), 0, 0}; });
  bool cancel = false;
  const auto r =
      media::make_clip(png, false, small(4), out_,
                       {.progress = [&](double p) { cancel = p > 0.1; }, .cancelled = [&] { return cancel; }});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ClipErrorKind::Cancelled);
  EXPECT_FALSE(fs::exists(out_));
}

// Files that are no picture or video, or that promise more pixels than are ever decoded, are
// refused as such, with no clip left behind.
TEST_F(Clip, WhatIsNoPictureOrVideoIsRefused) {
  const fs::path video = dir_ / "v.mkv";
  write_video(video, 64, 48, 10, 10, [](int, int x, int y) -> Rgb {
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0};
  });
  const std::string whole = read_file(video);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"text", "just some words, no picture\n"},
      {"cut off", whole.substr(0, 200)},
      {"huge", "P5\n9000 9000\n255\n" + std::string(64, '\x7f')},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const fs::path in = dir_ / name;
    write_file(in, bytes);
    for (const bool video_mode : {true, false}) {
      const auto r = media::make_clip(in, video_mode, small(1), out_);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, ClipErrorKind::NotMedia) << r.error().detail;
      EXPECT_FALSE(fs::exists(out_));
    }
  }
}

}  // namespace
}  // namespace zelv::test

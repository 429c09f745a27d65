#pragma once
// Pictures and videos made by the tests themselves with FFmpeg's libraries, and the frames of a
// clip read back.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace zelv::test {

using Rgb = std::array<std::uint8_t, 3>;
// The colour of pixel (x, y) of frame `frame`.
using PixelFn = std::function<Rgb(int frame, int x, int y)>;

// A PNG picture of w by h.
void write_png(const std::filesystem::path& path, int w, int h, const PixelFn& pixel);
// A lossless video (FFV1 in Matroska) of `frames` frames at `fps`.
void write_video(const std::filesystem::path& path, int w, int h, int fps, int frames, const PixelFn& pixel);

struct DecodedFrame {
  int width = 0;
  int height = 0;
  double time = 0;                 // seconds
  std::vector<std::uint8_t> luma;  // width by height, rows packed

  std::uint8_t at(int x, int y) const { return luma[static_cast<std::size_t>(y) * width + x]; }
};
// Every frame of a video file, decoded; none when it cannot be read.
std::vector<DecodedFrame> decode_frames(const std::filesystem::path& path);

}  // namespace zelv::test

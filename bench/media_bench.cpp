// The background clip made without the web view, at the program's real size: a 10-second clip of
// a picture with its zoom, and of a 1280x720 video, 1920x1080 VP8 at 30 frames a second. The page's
// own recording takes the clip's length in real time; this is what the back end needs instead.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/media/clip.hpp"
#include "support/media_files.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelv;

test::TempDir& media_work() {
  static test::TempDir dir;
  return dir;
}

// A gradient with moving stripes: enough detail for the encoder to work on every frame.
test::Rgb pattern(int frame, int x, int y) {
  return {static_cast<std::uint8_t>(x / 5), static_cast<std::uint8_t>(y / 3),
          static_cast<std::uint8_t>(((x + frame * 8) / 16 % 2) * 200)};
}

void BM_ClipOfPicture(benchmark::State& state) {
  const fs::path png = media_work() / "picture.png";
  if (!fs::exists(png)) test::write_png(png, 1280, 720, pattern);
  for (auto _ : state) {
    auto r = media::make_clip(png, false, media::ClipSettings{}, media_work() / "picture.webm");
    if (!r) state.SkipWithError(r.error().detail.c_str());
  }
}
BENCHMARK(BM_ClipOfPicture)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ClipOfVideo(benchmark::State& state) {
  const fs::path video = media_work() / "video.mkv";
  if (!fs::exists(video)) test::write_video(video, 1280, 720, 30, 300, pattern);
  for (auto _ : state) {
    auto r = media::make_clip(video, true, media::ClipSettings{}, media_work() / "video.webm");
    if (!r) state.SkipWithError(r.error().detail.c_str());
  }
}
BENCHMARK(BM_ClipOfVideo)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

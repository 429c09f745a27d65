#pragma once
// Makes the main-menu background clip from a video or a picture without the web view: the same
// 1920x1080 WebM the page records (the source scaled to cover the frame, centred over black, a
// picture's slow zoom, 30 frames a second, 8 Mbit/s), encoded with libavcodec's VP8 encoder at its
// realtime settings and written by libavformat's WebM muxer, much faster than the page's real time.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace zelv::media {

struct ClipSettings {
  double seconds = 10;  // the clip's length; a video ends earlier when it is shorter
  bool zoom = true;     // a picture grows by zoom_growth over the length
  int width = 1920;
  int height = 1080;
  int fps = 30;
  std::int64_t bitrate = 8'000'000;
  double zoom_growth = 0.08;
};

// The largest source frame decoded (width times height): a larger picture or video is refused
// before its pixels are allocated.
inline constexpr std::int64_t kMaxSourcePixels = 40'000'000;
// The shortest and longest clip.
inline constexpr double kMinSeconds = 4;
inline constexpr double kMaxSeconds = 30;

enum class ClipErrorKind {
  NotMedia,   // the file holds no picture or no video that can be decoded
  Cancelled,  // the cancel check answered true
  Failed,     // encoding or writing the clip failed
};

struct ClipError {
  ClipErrorKind kind;
  std::string detail;  // for the log: what libav said
};

// Progress from 0 to 1, then 1 at the end. Cancel is polled between frames.
struct ClipHooks {
  std::function<void(double)> progress;
  std::function<bool()> cancelled;
};

// Writes the clip of `source` to `output` (replaced). `video` chooses how the source is read: a
// video from its start, frame by frame, until its end or the length; a picture's first frame,
// held and zoomed. A failure leaves no output file.
std::expected<void, ClipError> make_clip(const std::filesystem::path& source, bool video, const ClipSettings& settings,
                                         const std::filesystem::path& output, const ClipHooks& hooks = {});

}  // namespace zelv::media

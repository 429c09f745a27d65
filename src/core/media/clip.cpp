/*
 * Turns a picture or video file into a VP8 WebM clip with a given size, frame rate and length,
 * using FFmpeg's libraries. `Decoder` reads the source's best video stream into frames with times
 * in seconds. `Painter` holds one source frame and, for each output frame, crops its centre to the
 * output's shape and scales it into a YUV420P frame. `Encoder` writes those frames to the file.
 * `encode` drives the three: for a video it swaps the held frame as output time passes each source
 * frame's time; for a still it holds one frame and may zoom into it over the clip. `make_clip`
 * quiets libav's logging once and deletes the output when encoding fails.
 */
#include "core/media/clip.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zelv::media {
namespace {

namespace fs = std::filesystem;
using Result = std::expected<void, ClipError>;

// A damaged file may fail packet after packet; past this many failures it is not read on.
constexpr int kMaxDecodeErrors = 64;

std::string av_text(int err) {
  // The buffer is zeroed so the result is an empty string if `av_strerror` writes nothing.
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

std::unexpected<ClipError> fail(ClipErrorKind kind, std::string detail) {
  return std::unexpected(ClipError{kind, std::move(detail)});
}

// Each owner frees its libav object when it leaves scope, so every early return in `open` or
// `encode` releases whatever was made so far.
struct InputOwner {
  AVFormatContext* p = nullptr;
  ~InputOwner() { avformat_close_input(&p); }
};
struct OutputOwner {
  AVFormatContext* p = nullptr;
  // `pb` is closed before the context is freed, because `avformat_free_context` does not close the
  // I/O context that `avio_open` attached.
  ~OutputOwner() {
    if (!p) return;
    if (p->pb) avio_closep(&p->pb);
    avformat_free_context(p);
  }
};
struct CodecOwner {
  AVCodecContext* p = nullptr;
  ~CodecOwner() { avcodec_free_context(&p); }
};
struct FrameOwner {
  AVFrame* p = av_frame_alloc();
  ~FrameOwner() { av_frame_free(&p); }
};
struct PacketOwner {
  AVPacket* p = av_packet_alloc();
  ~PacketOwner() { av_packet_free(&p); }
};
struct ScalerOwner {
  SwsContext* p = nullptr;
  ~ScalerOwner() { sws_freeContext(p); }
};

// The source file's best video stream, decoded frame by frame; a damaged packet is passed over.
class Decoder {
 public:
  Result open(const fs::path& path) {
    int r = avformat_open_input(&in_.p, path.c_str(), nullptr, nullptr);
    if (r < 0) return fail(ClipErrorKind::NotMedia, "open: " + av_text(r));
    r = avformat_find_stream_info(in_.p, nullptr);
    if (r < 0) return fail(ClipErrorKind::NotMedia, "stream info: " + av_text(r));
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(in_.p, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return fail(ClipErrorKind::NotMedia, "no picture or video stream");
    AVStream* st = in_.p->streams[stream_];
    // The declared size is checked before any decoder is made, and `max_pixels` below makes the
    // decoder refuse larger frames too. The product is taken in 64 bits, so a size like 65536 ×
    // 65536 cannot overflow an int.
    if (static_cast<std::int64_t>(st->codecpar->width) * st->codecpar->height > kMaxSourcePixels)
      return fail(ClipErrorKind::NotMedia, "source frame too large");
    dec_.p = avcodec_alloc_context3(codec);
    if (!dec_.p) return fail(ClipErrorKind::Failed, "decoder: out of memory");
    r = avcodec_parameters_to_context(dec_.p, st->codecpar);
    if (r < 0) return fail(ClipErrorKind::NotMedia, "decoder parameters: " + av_text(r));
    dec_.p->max_pixels = kMaxSourcePixels;
    dec_.p->thread_count = 1;
    r = avcodec_open2(dec_.p, codec, nullptr);
    if (r < 0) return fail(ClipErrorKind::NotMedia, "decoder: " + av_text(r));
    time_base_ = st->time_base;
    const AVRational rate = av_guess_frame_rate(in_.p, st, nullptr);
    // A guessed rate of 25/1 gives 0.04 s per frame. An unknown rate falls back to 1/30 s, and the
    // result is then kept between 1/240 s and 10 s.
    frame_seconds_ = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30;
    frame_seconds_ = std::clamp(frame_seconds_, 1.0 / 240, 10.0);
    // The length prefers the stream's own duration in its time base, then the container's duration
    // in `AV_TIME_BASE` units. When neither is known, `length_` stays empty.
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
      length_ = static_cast<double>(st->duration) * av_q2d(time_base_);
    else if (in_.p->duration > 0)
      length_ = static_cast<double>(in_.p->duration) / AV_TIME_BASE;
    return {};
  }

  // The next frame into `out` with its time in seconds from the first frame; none at the end.
  std::expected<std::optional<double>, ClipError> next(AVFrame* out) {
    // Each pass first takes a frame the decoder already holds and feeds it another packet only on
    // EAGAIN, so one packet can yield several frames.
    for (;;) {
      int r = avcodec_receive_frame(dec_.p, out);
      if (r == 0) {
        // Each decoded frame is checked again, because its size may differ from the stream's
        // declared size.
        if (out->width <= 0 || out->height <= 0 ||
            static_cast<std::int64_t>(out->width) * out->height > kMaxSourcePixels) {
          av_frame_unref(out);
          return fail(ClipErrorKind::NotMedia, "bad frame size");
        }
        return std::optional<double>(time_of(out));
      }
      if (r == AVERROR_EOF) return std::optional<double>();
      if (r != AVERROR(EAGAIN)) {
        // Receive errors other than EAGAIN are counted: up to 64 are passed over, and the 65th
        // fails the clip.
        if (++errors_ > kMaxDecodeErrors) return fail(ClipErrorKind::NotMedia, "decode: " + av_text(r));
        continue;
      }
      // After the flush has been sent, EAGAIN means the decoder has nothing left, so this reports
      // the end instead of reading again.
      if (drained_) return std::optional<double>();
      r = av_read_frame(in_.p, pkt_.p);
      if (r < 0) {
        // The end of the file, or a read error: what was read is the video.
        drained_ = true;
        // Sending null starts draining, so the decoder hands out the frames it still buffers
        // before it gives EOF.
        avcodec_send_packet(dec_.p, nullptr);
        continue;
      }
      // Packets of other streams are dropped. Every packet is unreferenced before the next
      // `av_read_frame` fills it again.
      if (pkt_.p->stream_index == stream_) {
        r = avcodec_send_packet(dec_.p, pkt_.p);
        // A packet the decoder rejects counts toward the same error limit, except for EAGAIN.
        if (r < 0 && r != AVERROR(EAGAIN) && ++errors_ > kMaxDecodeErrors)
          return fail(ClipErrorKind::NotMedia, "decode: " + av_text(r));
      }
      av_packet_unref(pkt_.p);
    }
  }

  double frame_seconds() const { return frame_seconds_; }
  std::optional<double> length() const { return length_; }

 private:
  // Times are measured from the first stamped frame. With time base 1/1000 and stamps 5000 and
  // 5040, the frames get 0 and 0.04. A frame with no stamp comes one frame length after the
  // previous one, or at 0 when it is the first.
  double time_of(const AVFrame* f) {
    const std::int64_t ts = f->best_effort_timestamp;
    double t;
    if (ts == AV_NOPTS_VALUE) {
      t = last_ ? *last_ + frame_seconds_ : 0;
    } else {
      if (!first_ts_) first_ts_ = ts;
      t = static_cast<double>(ts - *first_ts_) * av_q2d(time_base_);
    }
    last_ = t;
    return t;
  }

  InputOwner in_;
  CodecOwner dec_;
  PacketOwner pkt_;
  int stream_ = -1;
  int errors_ = 0;
  bool drained_ = false;
  AVRational time_base_{1, 1};
  double frame_seconds_ = 1.0 / 30;
  std::optional<double> length_;
  std::optional<std::int64_t> first_ts_;
  std::optional<double> last_;
};

// These are formats whose planes can be cut by moving a pointer: not paletted, bit-packed or
// hardware frames. Formats with alpha are left out so that they go through the premultiplying
// conversion.
bool croppable(const AVPixFmtDescriptor* d) {
  return d && !(d->flags &
                (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_ALPHA));
}

// Draws the held source picture over the output frame, scaled to cover it and centred: the part
// of the source that shows is cut out and scaled to the frame, which is what drawing the scaled
// source centred over the frame shows.
class Painter {
 public:
  Painter(int width, int height) : width_(width), height_(height) {}

  // Holds `f`: as it is when its planes can be cut at any offset, else as premultiplied RGBA (a
  // transparent picture shows black, as drawn over black). With `fit` set, a picture larger than
  // the frame needs is scaled down once to `fit` times the covering size.
  Result hold(AVFrame* f, std::optional<double> fit = std::nullopt) {
    av_frame_unref(held_.p);
    const auto fmt = static_cast<AVPixelFormat>(f->format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    if (!d) return fail(ClipErrorKind::NotMedia, "unknown pixel format");
    int w = f->width, h = f->height;
    if (fit) {
      // `s` is the covering scale times `fit`. For a 4000×3000 picture into 1280×720 with fit 1.2,
      // s = max(0.32, 0.24) × 1.2 = 0.384, so the picture is held at 1536×1152. When s ≥ 1 the
      // size is kept.
      const double s = std::max(static_cast<double>(width_) / w, static_cast<double>(height_) / h) * *fit;
      if (s < 1) {
        w = std::max(1, static_cast<int>(std::lround(w * s)));
        h = std::max(1, static_cast<int>(std::lround(h * s)));
      }
    }
    // A croppable frame at its full size is only referenced, not copied. Anything else is
    // converted to RGBA at w×h in freshly allocated planes, since `held_` was unreferenced above.
    if (croppable(d) && w == f->width && h == f->height) {
      const int r = av_frame_ref(held_.p, f);
      if (r < 0) return fail(ClipErrorKind::Failed, "frame: " + av_text(r));
    } else {
      held_.p->format = AV_PIX_FMT_RGBA;
      held_.p->width = w;
      held_.p->height = h;
      int r = av_frame_get_buffer(held_.p, 0);
      if (r < 0) return fail(ClipErrorKind::Failed, "frame: " + av_text(r));
      convert_.p = sws_getCachedContext(convert_.p, f->width, f->height, fmt, w, h, AV_PIX_FMT_RGBA, SWS_BICUBIC,
                                        nullptr, nullptr, nullptr);
      if (!convert_.p) return fail(ClipErrorKind::NotMedia, "no conversion from this pixel format");
      r = sws_scale(convert_.p, f->data, f->linesize, 0, f->height, held_.p->data, held_.p->linesize);
      if (r <= 0) return fail(ClipErrorKind::Failed, "conversion failed");
      // Premultiplying is done only when the source has alpha; other converted formats are opaque
      // already.
      if (d->flags & AV_PIX_FMT_FLAG_ALPHA) premultiply();
    }
    // The held format's byte steps per plane and its chroma subsampling are what `draw` uses to
    // turn a pixel offset into plane pointers.
    const AVPixFmtDescriptor* hd = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(held_.p->format));
    av_image_fill_max_pixsteps(steps_, nullptr, hd);
    log2_w_ = hd->log2_chroma_w;
    log2_h_ = hd->log2_chroma_h;
    planes_ = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(held_.p->format));
    return {};
  }

  Result draw(double zoom, AVFrame* out) {
    const int sw = held_.p->width, sh = held_.p->height;
    // The crop is the part of the held picture that the output shows at this zoom. For a 1920×1080
    // source into 1280×720: at zoom 1, s = 2/3 and the crop is the whole 1920×1080; at zoom 1.5, s
    // = 1 and the crop is 1280×720 at offset 320, 180.
    const double s = std::max(static_cast<double>(width_) / sw, static_cast<double>(height_) / sh) * zoom;
    const int cw = std::clamp(static_cast<int>(std::lround(width_ / s)), 1, sw);
    const int ch = std::clamp(static_cast<int>(std::lround(height_ / s)), 1, sh);
    // Offsets on whole chroma samples.
    const int x = ((sw - cw) / 2) >> log2_w_ << log2_w_;
    // With 4:2:0 subsampling, an offset of 321 rounds down to 320, so the chroma planes start on a
    // whole sample.
    const int y = ((sh - ch) / 2) >> log2_h_ << log2_h_;
    const std::uint8_t* planes[4] = {};
    for (int i = 0; i < planes_ && i < 4; ++i) {
      const bool chroma = i == 1 || i == 2;
      // Planes 1 and 2 are the chroma planes and are shifted by the subsampled offset; the other
      // planes use the full offset.
      planes[i] = held_.p->data[i] + static_cast<std::ptrdiff_t>(y >> (chroma ? log2_h_ : 0)) * held_.p->linesize[i] +
                  static_cast<std::ptrdiff_t>(x >> (chroma ? log2_w_ : 0)) * steps_[i];
    }
    // The scaler's source is only the crop: it is fed the offset plane pointers with the full line
    // sizes, so it reads the window in place. The cached context is reused while the sizes and
    // format stay the same.
    scale_.p = sws_getCachedContext(scale_.p, cw, ch, static_cast<AVPixelFormat>(held_.p->format), width_, height_,
                                    AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scale_.p) return fail(ClipErrorKind::NotMedia, "no conversion from this pixel format");
    if (sws_scale(scale_.p, planes, held_.p->linesize, 0, ch, out->data, out->linesize) <= 0)
      return fail(ClipErrorKind::Failed, "scaling failed");
    return {};
  }

 private:
  void premultiply() {
    // Each colour channel becomes c × a / 255, rounded, and alpha is set to opaque. For example,
    // (200, 100, 0, 128) becomes (100, 50, 0, 255), which is how that pixel looks over black.
    for (int row = 0; row < held_.p->height; ++row) {
      std::uint8_t* p = held_.p->data[0] + static_cast<std::ptrdiff_t>(row) * held_.p->linesize[0];
      for (int col = 0; col < held_.p->width; ++col, p += 4) {
        const unsigned a = p[3];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
        p[3] = 255;
      }
    }
  }

  int width_, height_;
  FrameOwner held_;
  ScalerOwner convert_, scale_;
  int steps_[4] = {};
  int log2_w_ = 0, log2_h_ = 0, planes_ = 0;
};

// VP8 in a WebM file, written frame by frame.
class Encoder {
 public:
  // The steps run in a fixed order: the muxer, the encoder, the stream with the encoder's
  // parameters, the file, the header, and then the reusable frame buffer.
  Result open(const fs::path& path, const ClipSettings& s) {
    int r = avformat_alloc_output_context2(&out_.p, nullptr, "webm", path.c_str());
    if (r < 0 || !out_.p) return fail(ClipErrorKind::Failed, "muxer: " + av_text(r));
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_VP8);
    if (!codec) return fail(ClipErrorKind::Failed, "no VP8 encoder");
    enc_.p = avcodec_alloc_context3(codec);
    if (!enc_.p) return fail(ClipErrorKind::Failed, "encoder: out of memory");
    enc_.p->width = s.width;
    enc_.p->height = s.height;
    enc_.p->pix_fmt = AV_PIX_FMT_YUV420P;
    enc_.p->time_base = AVRational{1, s.fps};
    enc_.p->framerate = AVRational{s.fps, 1};
    enc_.p->bit_rate = s.bitrate;
    // A keyframe comes at least every two seconds: every 60 frames at 30 fps.
    enc_.p->gop_size = s.fps * 2;
    // One thread: libvpx's VP8 threads wait by spinning, several times slower on a busy machine.
    enc_.p->thread_count = 1;
    // The flag must be set before `avcodec_open2`, so that the encoder puts its headers where this
    // container needs them.
    if (out_.p->oformat->flags & AVFMT_GLOBALHEADER) enc_.p->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Realtime speed: the clip is made while the user waits.
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "deadline", "realtime", 0);
    av_dict_set(&opts, "cpu-used", "8", 0);
    av_dict_set(&opts, "lag-in-frames", "0", 0);
    r = avcodec_open2(enc_.p, codec, &opts);
    av_dict_free(&opts);
    if (r < 0) return fail(ClipErrorKind::Failed, "encoder: " + av_text(r));
    stream_ = avformat_new_stream(out_.p, nullptr);
    if (!stream_) return fail(ClipErrorKind::Failed, "stream: out of memory");
    // The muxer may change the stream's time base when the header is written, which is why `send`
    // rescales every packet's times.
    stream_->time_base = enc_.p->time_base;
    r = avcodec_parameters_from_context(stream_->codecpar, enc_.p);
    if (r < 0) return fail(ClipErrorKind::Failed, "stream: " + av_text(r));
    r = avio_open(&out_.p->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) return fail(ClipErrorKind::Failed, "open output: " + av_text(r));
    r = avformat_write_header(out_.p, nullptr);
    if (r < 0) return fail(ClipErrorKind::Failed, "header: " + av_text(r));
    frame_.p->format = AV_PIX_FMT_YUV420P;
    frame_.p->width = s.width;
    frame_.p->height = s.height;
    r = av_frame_get_buffer(frame_.p, 0);
    if (r < 0) return fail(ClipErrorKind::Failed, "frame: " + av_text(r));
    return {};
  }

  // The frame to draw the next picture into.
  std::expected<AVFrame*, ClipError> frame() {
    // The encoder may still hold a reference to the last frame's buffers; making the frame
    // writable gives it new buffers in that case, so the old picture is not drawn over.
    const int r = av_frame_make_writable(frame_.p);
    if (r < 0) return fail(ClipErrorKind::Failed, "frame: " + av_text(r));
    return frame_.p;
  }

  Result put() {
    // `pts` counts output frames in the 1/fps time base, so frame i falls at i/fps seconds.
    frame_.p->pts = pts_++;
    return send(frame_.p);
  }

  Result finish() {
    // Sending null flushes the encoder's remaining packets before the trailer. The file is then
    // closed here, so a failed close is reported as an error.
    if (auto r = send(nullptr); !r) return r;
    const int r = av_write_trailer(out_.p);
    if (r < 0) return fail(ClipErrorKind::Failed, "trailer: " + av_text(r));
    const int c = avio_closep(&out_.p->pb);
    if (c < 0) return fail(ClipErrorKind::Failed, "close output: " + av_text(c));
    return {};
  }

 private:
  // After each frame sent, every packet the encoder has ready is written, until it asks for more
  // input or reports its end.
  Result send(AVFrame* f) {
    int r = avcodec_send_frame(enc_.p, f);
    if (r < 0) return fail(ClipErrorKind::Failed, "encode: " + av_text(r));
    for (;;) {
      r = avcodec_receive_packet(enc_.p, pkt_.p);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
      if (r < 0) return fail(ClipErrorKind::Failed, "encode: " + av_text(r));
      av_packet_rescale_ts(pkt_.p, enc_.p->time_base, stream_->time_base);
      pkt_.p->stream_index = stream_->index;
      r = av_interleaved_write_frame(out_.p, pkt_.p);
      if (r < 0) return fail(ClipErrorKind::Failed, "write: " + av_text(r));
    }
  }

  OutputOwner out_;
  CodecOwner enc_;
  FrameOwner frame_;
  PacketOwner pkt_;
  AVStream* stream_ = nullptr;
  std::int64_t pts_ = 0;
};

// Reports whole percents only: the page redraws on each.
class Progress {
 public:
  explicit Progress(const ClipHooks& hooks) : hooks_(hooks) {}
  void operator()(double p) {
    // For example, 0.337 and 0.339 both give 33, so only the first of them is passed on.
    const int pct = static_cast<int>(std::clamp(p, 0.0, 1.0) * 100);
    if (pct == last_ || !hooks_.progress) return;
    last_ = pct;
    hooks_.progress(pct / 100.0);
  }

 private:
  const ClipHooks& hooks_;
  int last_ = -1;
};

Result encode(const fs::path& source, bool video, const ClipSettings& s, const fs::path& output,
              const ClipHooks& hooks) {
  // Width and height must be even because the output is YUV420P, whose chroma planes are half
  // size.
  if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.fps <= 0 || !(s.seconds > 0))
    return fail(ClipErrorKind::Failed, "bad settings");
  const auto cancelled = [&] { return hooks.cancelled && hooks.cancelled(); };
  Decoder dec;
  if (auto r = dec.open(source); !r) return r;
  FrameOwner next;
  auto first = dec.next(next.p);
  if (!first) return std::unexpected(first.error());
  if (!*first) return fail(ClipErrorKind::NotMedia, "no frame");
  Painter painter(s.width, s.height);
  // A still is held once, scaled down to the covering size times the largest zoom it will reach,
  // so no later crop needs more detail than it has. A video frame is held at its own size.
  if (auto r = video ? painter.hold(next.p) : painter.hold(next.p, 1 + (s.zoom ? s.zoom_growth : 0)); !r) return r;
  Encoder enc;
  if (auto r = enc.open(output, s); !r) return r;

  // For 4.2 s at 30 fps this gives 126 frames, and there is at least one frame even for a tiny
  // length.
  const long frames = std::max(1L, std::lround(s.seconds * s.fps));
  // A video's frames: the one shown is the last whose time has come; the clip ends where the video does.
  std::optional<double> upcoming;
  double shown_end = 0;
  if (video) {
    // The first frame is shown until its own time plus one frame length, unless a later frame's
    // time comes first.
    shown_end = **first + dec.frame_seconds();
    auto n = dec.next(next.p);
    if (!n) return std::unexpected(n.error());
    upcoming = *n;
  }
  const double expected =
      video && dec.length() ? std::min(static_cast<double>(frames), std::ceil(*dec.length() * s.fps)) : frames;
  Progress progress(hooks);
  progress(0);
  // Container times are rounded (WebM keeps milliseconds): a source time within half an output frame
  // counts as that frame's.
  const double slack = 0.5 / s.fps;
  for (long i = 0; i < frames; ++i) {
    if (cancelled()) return fail(ClipErrorKind::Cancelled, "cancelled");
    const double t = static_cast<double>(i) / s.fps;
    double zoom = 1;
    if (video) {
      // Every decoded frame whose time is no later than t + slack replaces the held one. When the
      // source rate is higher than the output's, the frames in between are held in turn and then
      // passed over.
      while (upcoming && *upcoming <= t + slack) {
        // A file of many frames at one moment is read through here: a cancel still lands.
        if (cancelled()) return fail(ClipErrorKind::Cancelled, "cancelled");
        shown_end = *upcoming + dec.frame_seconds();
        if (auto r = painter.hold(next.p); !r) return r;
        auto n = dec.next(next.p);
        if (!n) return std::unexpected(n.error());
        upcoming = *n;
      }
      // After the last source frame, the clip stops once that frame has been shown for its length.
      // A last frame at 2.96 s with 1/25 s frames ends at 3.0 s, so output frame 90 at 30 fps (3.0
      // s) is not written.
      if (!upcoming && t >= shown_end - slack) break;
    } else if (s.zoom && frames > 1) {
      // The zoom grows evenly from 1 on the first frame to 1 + `zoom_growth` on the last.
      zoom = 1 + s.zoom_growth * static_cast<double>(i) / static_cast<double>(frames - 1);
    }
    auto out = enc.frame();
    if (!out) return std::unexpected(out.error());
    if (auto r = painter.draw(zoom, *out); !r) return r;
    if (auto r = enc.put(); !r) return r;
    progress(static_cast<double>(i + 1) / expected);
  }
  // A cancel that arrives after the last frame still leaves no finished file.
  if (cancelled()) return fail(ClipErrorKind::Cancelled, "cancelled");
  if (auto r = enc.finish(); !r) return r;
  progress(1);
  return {};
}

}  // namespace

Result make_clip(const fs::path& source, bool video, const ClipSettings& settings, const fs::path& output,
                 const ClipHooks& hooks) {
  // The log level is process-wide, so it is set only on the first call.
  static std::once_flag quiet;
  // libav's own messages would fill the program's output for every damaged frame of a user's file.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  auto r = encode(source, video, settings, output, hooks);
  if (!r) {
    std::error_code ec;
    // By this point `encode` has returned and its owners have closed the output, so the partial
    // file can be removed. An error from the remove itself is ignored.
    fs::remove(output, ec);
  }
  return r;
}

}  // namespace zelv::media

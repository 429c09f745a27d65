/*
 * Encodes test pictures and videos with FFmpeg's libraries and decodes clips back to luma planes.
 * write_media runs one pipeline for both outputs: the caller's PixelFn fills an RGB24 frame pixel
 * by pixel, swscale converts it to the encoder's pixel format, and each frame goes to the encoder,
 * whose packets the muxer writes, ending with a flush and the trailer. decode_frames opens the
 * best video stream and copies the first plane of every decoded frame, with its time in seconds.
 */
#include "support/media_files.hpp"

#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace zelv::test {
namespace {

namespace fs = std::filesystem;

void check(int r, const char* what) {
  // Each libav call that returns a negative error code passes through here, so a failed step
  // throws with its name and code.
  if (r < 0) throw std::runtime_error(std::string("libav: ") + what + " failed (" + std::to_string(r) + ")");
}

void write_media(const fs::path& path, const char* muxer, AVCodecID codec_id, AVPixelFormat fmt, int w, int h, int fps,
                 int frames, const PixelFn& pixel) {
  AVFormatContext* out = nullptr;
  check(avformat_alloc_output_context2(&out, nullptr, muxer, path.c_str()), "muxer");
  // One picture to one file name, not a numbered sequence.
  if (std::string(muxer) == "image2") av_opt_set_int(out->priv_data, "update", 1, 0);
  const AVCodec* codec = avcodec_find_encoder(codec_id);
  if (!codec) throw std::runtime_error("libav: no encoder");
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = w;
  enc->height = h;
  enc->pix_fmt = fmt;
  // One tick per frame: with time base 1/fps, frame i gets pts i, so at 25 fps frame 50 sits at 2
  // seconds.
  enc->time_base = AVRational{1, fps};
  enc->framerate = AVRational{fps, 1};
  // When the muxer asks for global headers, the encoder puts them in extradata only if this flag
  // is set before avcodec_open2.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(enc, codec, nullptr), "encoder");
  AVStream* st = avformat_new_stream(out, nullptr);
  st->time_base = enc->time_base;
  check(avcodec_parameters_from_context(st->codecpar, enc), "stream");
  check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "open");
  check(avformat_write_header(out, nullptr), "header");
  AVFrame* rgb = av_frame_alloc();
  rgb->format = AV_PIX_FMT_RGB24;
  rgb->width = w;
  rgb->height = h;
  check(av_frame_get_buffer(rgb, 0), "frame");
  AVFrame* frame = av_frame_alloc();
  frame->format = fmt;
  frame->width = w;
  frame->height = h;
  check(av_frame_get_buffer(frame, 0), "frame");
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, fmt, SWS_POINT, nullptr, nullptr, nullptr);
  AVPacket* pkt = av_packet_alloc();
  // Pulls every packet the encoder has ready. Packet times are rescaled because the muxer may
  // change the stream time base during avformat_write_header.
  const auto drain = [&] {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      check(av_interleaved_write_frame(out, pkt), "write");
    }
  };
  for (int i = 0; i < frames; ++i) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb c = pixel(i, x, y);
        // RGB24 rows are linesize bytes apart and may be padded, so pixel (x, y) starts at y *
        // linesize + 3 * x.
        std::copy(c.begin(), c.end(), rgb->data[0] + y * rgb->linesize[0] + x * 3);
      }
    // The encoder may still hold the previous frame's buffers; making the frame writable gives a
    // fresh buffer in that case.
    check(av_frame_make_writable(frame), "frame");
    sws_scale(sws, rgb->data, rgb->linesize, 0, h, frame->data, frame->linesize);
    frame->pts = i;
    check(avcodec_send_frame(enc, frame), "encode");
    drain();
  }
  // A null frame switches the encoder to draining, so buffered packets come out before the
  // trailer.
  check(avcodec_send_frame(enc, nullptr), "flush");
  drain();
  check(av_write_trailer(out), "trailer");
  avio_closep(&out->pb);
  av_packet_free(&pkt);
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_frame_free(&rgb);
  avcodec_free_context(&enc);
  avformat_free_context(out);
}

}  // namespace

void write_png(const fs::path& path, int w, int h, const PixelFn& pixel) {
  write_media(path, "image2", AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, w, h, 1, 1, pixel);
}

void write_video(const fs::path& path, int w, int h, int fps, int frames, const PixelFn& pixel) {
  write_media(path, "matroska", AV_CODEC_ID_FFV1, AV_PIX_FMT_YUV420P, w, h, fps, frames, pixel);
}

std::vector<DecodedFrame> decode_frames(const fs::path& path) {
  std::vector<DecodedFrame> frames;
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return frames;
  const AVCodec* codec = nullptr;
  const int index =
      avformat_find_stream_info(in, nullptr) < 0 ? -1 : av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index < 0) {
    avformat_close_input(&in);
    return frames;
  }
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, in->streams[index]->codecpar);
  const AVRational tb = in->streams[index]->time_base;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  const auto take = [&] {
    while (avcodec_receive_frame(dec, f) == 0) {
      // best_effort_timestamp counts in the stream's time base; multiplying by tb gives seconds.
      DecodedFrame d{f->width, f->height, static_cast<double>(f->best_effort_timestamp) * av_q2d(tb), {}};
      // Rows are copied without their padding, so luma holds exactly width * height bytes.
      d.luma.resize(static_cast<std::size_t>(f->width) * f->height);
      // The first plane of the YUV formats these tests meet is the luma.
      for (int y = 0; y < f->height; ++y)
        std::copy_n(f->data[0] + y * f->linesize[0], f->width, d.luma.begin() + y * f->width);
      frames.push_back(std::move(d));
    }
  };
  // If the decoder cannot be opened, nothing is read and the empty list is returned after cleanup.
  if (avcodec_open2(dec, codec, nullptr) == 0) {
    while (av_read_frame(in, pkt) >= 0) {
      // Packets of other streams are skipped. A packet the decoder refuses is dropped without
      // stopping the read.
      if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) == 0) take();
      av_packet_unref(pkt);
    }
    // A null packet flushes the decoder, so the frames it still holds are collected too.
    avcodec_send_packet(dec, nullptr);
    take();
  }
  av_frame_free(&f);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&in);
  return frames;
}

}  // namespace zelv::test

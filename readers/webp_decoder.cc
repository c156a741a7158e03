// WebP through libwebp: lossy and lossless, alpha composited over black;
// of an animation, the first frame as libwebp's animation decoder composes
// it on its transparent canvas, so over black too: composed here, on the
// RGB canvas, so that a small frame on a large canvas takes the canvas's 3
// bytes a pixel and no RGBA canvas beside it. An ICCP chunk's profile
// converts the colors to sRGB (color_profile.h). A picture without alpha or
// profile is decoded straight to RGB. To be scaled, a still picture's rows
// go to the sink as libwebp's incremental decoder finishes them; a stream
// that decoder refuses before its first row is read whole instead (see
// still_rows), so that a picture reads the same scaled or not.
//
// The file must hold all the bytes its RIFF header counts. A lossy picture
// takes at least a bit for each macroblock of 16 x 16 pixels (its modes are
// coded with fixed probabilities that cost more), so one that claims more
// than 2048 pixels a byte of the file is refused before allocating. A
// lossless one has no such bound (a color coded alone takes no bits at
// all), and is limited by kMaxPixels only.
#include "decoders.h"

#if SEP_HAVE_WEBP
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "color/color_profile.h"
#include "releasing_buffer.h"

namespace indexing {

namespace {

constexpr std::uint64_t kLossyMostRatio = 16 * 16 * 8;
constexpr int kLossy = 1;  // WebPBitstreamFeatures::format

// libwebp's statuses, as the failure says them.
const char* reason_of(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_BITSTREAM_ERROR:
    default:
      return "bitstream error";
  }
}

class WebpDecoder {
 public:
  WebpDecoder(std::span<const std::uint8_t> bytes, const std::string& name)
      : bytes_(bytes), name_(name) {}

  base::Status decode(PictureSink& sink) {
    const std::uint64_t riff = std::uint64_t{bytes_[4]} | bytes_[5] << 8 |
                               bytes_[6] << 16 | std::uint64_t{bytes_[7]} << 24;
    if (riff + 8 > bytes_.size()) return picture_failure(name_, "truncated");
    WebPBitstreamFeatures features;
    if (VP8StatusCode status =
            WebPGetFeatures(bytes_.data(), bytes_.size(), &features);
        status != VP8_STATUS_OK) {
      return failure(status);
    }
    if (base::Status s =
            check_pixel_count(name_, features.width, features.height);
        !s.is_ok()) {
      return s;
    }
    if (!features.has_animation && features.format == kLossy &&
        std::uint64_t(features.width) * std::uint64_t(features.height) >
            kLossyMostRatio * bytes_.size()) {
      return picture_failure(name_, "truncated");
    }
    const auto width = static_cast<std::size_t>(features.width),
               height = static_cast<std::size_t>(features.height);
    if (base::Status s = sink.start(width, height, 1); !s.is_ok()) return s;
    Picture picture;
    picture.width = width;
    picture.height = height;
    PixelLayout rgba;
    rgba.alpha = true;
    const RowConverter converter(profile(), rgba, name_, sink.warnings());
    if (features.has_animation) {
      if (base::Status s = first_frame(converter, picture); !s.is_ok()) {
        return s;
      }
      sink.take_whole(std::move(picture));
      return base::Status::ok();
    }
    // A profile's transform takes RGBA rows.
    const bool alpha = features.has_alpha != 0 || converter.transforms();
    if (sink.scaled_width() != 0) {
      int taken = 0;
      base::Status s = still_rows(sink, width, height, alpha, converter, taken);
      if (s.is_ok() || taken > 0) return s;
    }
    picture.rgb.resize(width * height * (alpha ? 4 : 3));
    if (base::Status s = still(bytes_, picture.rgb, width, alpha); !s.is_ok()) {
      return s;
    }
    if (alpha) rgba_to_rgb(picture.rgb, width, height, converter);
    sink.take_whole(std::move(picture));
    return base::Status::ok();
  }

 private:
  base::Status failure(VP8StatusCode status) const {
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) {
      return picture_failure(name_, "truncated");
    }
    if (status == VP8_STATUS_OUT_OF_MEMORY) return out_of_memory(name_);
    return bad(reason_of(status));
  }
  base::Status bad(const std::string& reason) const {
    return bad_picture(name_, "WebP", reason);
  }

  // Decodes into `size` bytes at `pixels`, RGBA with alpha, else RGB.
  static bool configure(WebPDecoderConfig& config, std::uint8_t* pixels,
                        std::size_t stride, std::size_t size, bool alpha) {
    if (!WebPInitDecoderConfig(&config)) return false;
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = size;
    return true;
  }

  // The ICCP chunk's bytes, if the file has one.
  FileColors profile() const {
    FileColors colors;
    const WebPData data = {bytes_.data(), bytes_.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return colors;
    WebPChunkIterator chunk;
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) != 0 &&
        WebPDemuxGetChunk(demux, "ICCP", 1, &chunk) != 0) {
      colors.take_profile(chunk.chunk.bytes, chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return colors;
  }

  // RGBA made RGB over black, or through the profile's transform.
  static void rgba_row_to_rgb(const std::uint8_t* rgba, std::size_t width,
                              const RowConverter& converter,
                              std::uint8_t* rgb) {
    if (converter.transforms()) {
      converter.convert(rgba, width, rgb);
    } else {
      composite_over_black(rgba, width, rgb);
    }
  }

  // In place: row y's RGB goes where rows before it were, so each row is
  // made aside, then moved.
  static void rgba_to_rgb(std::vector<std::uint8_t>& pixels, std::size_t width,
                          std::size_t height, const RowConverter& converter) {
    if (!converter.transforms()) {
      composite_over_black(pixels);
      return;
    }
    std::vector<std::uint8_t> row(3 * width);
    for (std::size_t y = 0; y < height; ++y) {
      converter.convert(&pixels[4 * width * y], width, row.data());
      std::memcpy(&pixels[3 * width * y], row.data(), row.size());
    }
    pixels.resize(3 * width * height);
    pixels.shrink_to_fit();
  }

  base::Status still(std::span<const std::uint8_t> webp,
                     std::vector<std::uint8_t>& pixels, std::size_t width,
                     bool alpha) const {
    WebPDecoderConfig config;
    if (!configure(config, pixels.data(), (alpha ? 4 : 3) * width,
                   pixels.size(), alpha)) {
      return bad("libwebp is of another version");
    }
    const VP8StatusCode status = WebPDecode(webp.data(), webp.size(), &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK ? base::Status::ok() : failure(status);
  }

  // Through libwebp's incremental decoder, given the file a step at a time:
  // each step's finished rows go to the sink, and the buffer's pages
  // behind them are given back; `taken` counts the rows the sink took.
  // libwebp 1.2's incremental decoder refuses a first partition
  // that the frame's headers read to its end, though the bits the first
  // macroblocks need are already in its reader (a picture of a few
  // macroblocks), where the whole-file decoder reads it: a failure before
  // any row is left for the caller to read whole.
  base::Status still_rows(PictureSink& sink, std::size_t width,
                          std::size_t height, bool alpha,
                          const RowConverter& converter, int& taken) const {
    const std::size_t stride = (alpha ? 4 : 3) * width;
    ReleasingBuffer buffer;
    if (!buffer.map(stride * height).is_ok()) return out_of_memory(name_);
    WebPDecoderConfig config;
    if (!configure(config, buffer.data(), stride, buffer.size(), alpha)) {
      return bad("libwebp is of another version");
    }
    WebPIDecoder* decoder = WebPIDecode(nullptr, 0, &config);
    if (decoder == nullptr) return out_of_memory(name_);
    const VP8StatusCode status = feed(decoder, buffer, width, height, stride,
                                      alpha, converter, sink, taken);
    WebPIDelete(decoder);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK ? base::Status::ok() : failure(status);
  }

  // The rows go to the sink from its begin_rows on, called with the first
  // finished row.
  VP8StatusCode feed(WebPIDecoder* decoder, ReleasingBuffer& buffer,
                     std::size_t width, std::size_t height, std::size_t stride,
                     bool alpha, const RowConverter& converter,
                     PictureSink& sink, int& taken) const {
    constexpr std::size_t kStep = std::size_t{1} << 16;
    std::size_t given = 0;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    while (status == VP8_STATUS_SUSPENDED && given < bytes_.size()) {
      given = std::min(bytes_.size(), given + kStep);
      status = WebPIUpdate(decoder, bytes_.data(), given);
      int finished = 0;
      if (WebPIDecGetRGB(decoder, &finished, nullptr, nullptr, nullptr) ==
          nullptr) {
        finished = 0;
      }
      if (taken == 0 && finished > 0) sink.begin_rows(width, height);
      for (; taken < finished; ++taken) {
        const std::uint8_t* row = buffer.data() + stride * std::size_t(taken);
        if (alpha) {
          rgba_row_to_rgb(row, width, converter, sink.next_row());
        } else {
          std::memcpy(sink.next_row(), row, stride);
        }
        sink.row_done();
      }
      buffer.release_before(stride * std::size_t(taken));
    }
    // Suspended with the whole file given: it ends too soon.
    return status == VP8_STATUS_SUSPENDED ? VP8_STATUS_NOT_ENOUGH_DATA : status;
  }

  // The first frame over black where it lies, black around it: over the
  // transparent canvas an animation starts from, blended or not, a frame
  // is its own pixels.
  base::Status first_frame(const RowConverter& converter,
                           Picture& picture) const {
    const WebPData data = {bytes_.data(), bytes_.size()};
    const std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demuxer(
        WebPDemux(&data), WebPDemuxDelete);
    if (demuxer == nullptr) return bad("the animation cannot be read");
    WebPIterator frame;
    if (WebPDemuxGetFrame(demuxer.get(), 1, &frame) == 0) {
      return bad("the first frame cannot be read");
    }
    const base::Status s = compose(frame, converter, picture);
    WebPDemuxReleaseIterator(&frame);
    return s;
  }

  base::Status compose(const WebPIterator& frame, const RowConverter& converter,
                       Picture& picture) const {
    const std::size_t left = static_cast<std::size_t>(frame.x_offset),
                      top = static_cast<std::size_t>(frame.y_offset),
                      width = static_cast<std::size_t>(frame.width),
                      height = static_cast<std::size_t>(frame.height);
    if (left + width > picture.width || top + height > picture.height) {
      return bad("the first frame cannot be read");
    }
    const std::span<const std::uint8_t> bitstream(frame.fragment.bytes,
                                                  frame.fragment.size);
    std::vector<std::uint8_t> rgba(width * height * 4);
    if (base::Status s = still(bitstream, rgba, width, true); !s.is_ok()) {
      return s;
    }
    picture.rgb.assign(picture.width * picture.height * 3, 0);
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* in = &rgba[4 * width * y];
      std::uint8_t* out = &picture.rgb[3 * ((top + y) * picture.width + left)];
      rgba_row_to_rgb(in, width, converter, out);
    }
    return base::Status::ok();
  }

  std::span<const std::uint8_t> bytes_;
  const std::string& name_;
};

}  // namespace

base::Status decode_webp(std::span<const std::uint8_t> bytes,
                         const std::string& name, PictureSink& sink) {
  return WebpDecoder(bytes, name).decode(sink);
}

}  // namespace indexing

#endif

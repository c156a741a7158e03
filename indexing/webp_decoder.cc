// WebP through libwebp: lossy and lossless, alpha composited over black;
// of an animation, the first frame as libwebp's animation decoder composes
// it on its transparent canvas, so over black too: composed here, on the
// RGB canvas, so that a small frame on a large canvas takes the canvas's 3
// bytes a pixel and no RGBA canvas beside it. An ICCP chunk's profile
// converts the colors to sRGB (color_profile.h).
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

#include <cstring>
#include <memory>

#include "color_profile.h"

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

  base::Status decode(Picture& picture) {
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
    picture.width = static_cast<std::size_t>(features.width);
    picture.height = static_cast<std::size_t>(features.height);
    PixelLayout rgba;
    rgba.alpha = true;
    const RowConverter converter(profile(), rgba, name_, picture.warnings);
    if (features.has_animation) return first_frame(converter, picture);
    picture.rgb.resize(picture.width * picture.height * 4);
    if (base::Status s = still(bytes_, picture.rgb, picture.width);
        !s.is_ok()) {
      return s;
    }
    if (!converter.transforms()) {
      composite_over_black(picture.rgb);
      return base::Status::ok();
    }
    // Row y's RGB goes where rows before it were: each row is converted
    // aside, then moved.
    const std::size_t width = picture.width;
    std::vector<std::uint8_t> row(3 * width);
    for (std::size_t y = 0; y < picture.height; ++y) {
      converter.convert(&picture.rgb[4 * width * y], width, row.data());
      std::memcpy(&picture.rgb[3 * width * y], row.data(), row.size());
    }
    picture.rgb.resize(3 * width * picture.height);
    picture.rgb.shrink_to_fit();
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

  // The ICCP chunk's bytes, if the file has one.
  FileColors profile() const {
    FileColors colors;
    const WebPData data = {bytes_.data(), bytes_.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return colors;
    WebPChunkIterator chunk;
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) != 0 &&
        WebPDemuxGetChunk(demux, "ICCP", 1, &chunk) != 0) {
      colors.icc.assign(chunk.chunk.bytes,
                        chunk.chunk.bytes + chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return colors;
  }

  base::Status still(std::span<const std::uint8_t> webp,
                     std::vector<std::uint8_t>& rgba, std::size_t width) const {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
      return bad("libwebp is of another version");
    }
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgba.data();
    config.output.u.RGBA.stride = static_cast<int>(4 * width);
    config.output.u.RGBA.size = rgba.size();
    const VP8StatusCode status = WebPDecode(webp.data(), webp.size(), &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK ? base::Status::ok() : failure(status);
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

  base::Status compose(const WebPIterator& frame,
                       const RowConverter& converter, Picture& picture) const {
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
    if (base::Status s = still(bitstream, rgba, width); !s.is_ok()) return s;
    picture.rgb.assign(picture.width * picture.height * 3, 0);
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* in = &rgba[4 * width * y];
      std::uint8_t* out = &picture.rgb[3 * ((top + y) * picture.width + left)];
      if (converter.transforms()) {
        converter.convert(in, width, out);
        continue;
      }
      for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
        for (int k = 0; k < 3; ++k) out[k] = over_black(in[k], in[3]);
      }
    }
    return base::Status::ok();
  }

  std::span<const std::uint8_t> bytes_;
  const std::string& name_;
};

}  // namespace

base::Status decode_webp(std::span<const std::uint8_t> bytes,
                         const std::string& name, Picture& picture) {
  return WebpDecoder(bytes, name).decode(picture);
}

}  // namespace indexing

#else

namespace indexing {

base::Status decode_webp(std::span<const std::uint8_t>, const std::string& name,
                         Picture&) {
  return built_without(name, "WebP");
}

}  // namespace indexing

#endif

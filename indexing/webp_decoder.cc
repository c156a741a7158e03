// WebP through libwebp: lossy and lossless, alpha composited over black;
// of an animation, the first frame as libwebp's animation decoder composes
// it on its transparent canvas, so over black too. An ICCP chunk's profile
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
    picture.rgb.resize(picture.width * picture.height * 4);
    if (base::Status s =
            features.has_animation
                ? first_frame(picture.rgb, features.width, features.height)
                : still(picture.rgb, picture.width);
        !s.is_ok()) {
      return s;
    }
    PixelLayout rgba;
    rgba.alpha = true;
    const RowConverter converter(profile(), rgba, name_, picture.warnings);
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

  base::Status still(std::vector<std::uint8_t>& rgba, std::size_t width) const {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
      return bad("libwebp is of another version");
    }
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgba.data();
    config.output.u.RGBA.stride = static_cast<int>(4 * width);
    config.output.u.RGBA.size = rgba.size();
    const VP8StatusCode status =
        WebPDecode(bytes_.data(), bytes_.size(), &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK ? base::Status::ok() : failure(status);
  }

  base::Status first_frame(std::vector<std::uint8_t>& rgba, std::uint32_t width,
                           std::uint32_t height) const {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
      return bad("libwebp is of another version");
    }
    options.color_mode = MODE_RGBA;
    const WebPData data = {bytes_.data(), bytes_.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) return bad("the animation cannot be read");
    WebPAnimInfo info;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    const bool decoded =
        WebPAnimDecoderGetInfo(decoder, &info) != 0 &&
        info.canvas_width == width && info.canvas_height == height &&
        WebPAnimDecoderGetNext(decoder, &canvas, &timestamp) != 0;
    if (decoded) std::memcpy(rgba.data(), canvas, rgba.size());
    WebPAnimDecoderDelete(decoder);
    return decoded ? base::Status::ok() : bad("the first frame cannot be read");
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

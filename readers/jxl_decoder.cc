// JPEG XL through libjxl, lossless and lossy, bare codestream or in its
// container: the first frame, turned upright by its orientation, gray or
// RGB, alpha composited over black, samples of over 8 bits kept at 16
// through the color conversion. A lossy picture's colors are asked of
// libjxl in sRGB; any other's are those its color encoding names, through
// the ICC profile libjxl gives for it (color_profile.h). sRGB's primaries
// with a gamma of 1/2.2 are read as sRGB, as a PNG's gAMA chunk is.
//
// Limits, before allocating: the pixel limit from the header. The pixels
// come a run of a row at a time through a callback, converted as they come.
#include "decoders.h"

#if SEP_HAVE_JXL
#include <jxl/decode.h>

#include <cmath>
#include <memory>

#include "address_space.h"
#include "color/color_profile.h"
#include "loaders/delay_loaded_library.h"
#include "quiet_stderr.h"

namespace indexing {

namespace {

// What libjxl takes to decode, measured under ulimit -v and rounded up:
// its code's and buffers' fixed part, and of each channel of each pixel
// its buffers of 32-bit floats or integers, several of them (a lossless
// 2048 x 2048 RGB picture, 134 MB; a lossy one, 80 MB), beside the RGB
// picture's 3 bytes.
constexpr std::uint64_t kFixedBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kBytesAChannel = 12;

struct DecoderDestroyer {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};

// sRGB, or sRGB's primaries and white with a gamma of 1/2.2: what cjxl
// makes of a PNG's gAMA chunk, which sepindex reads as sRGB in the PNG.
bool is_srgb(const JxlColorEncoding& e) {
  const bool curve =
      e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB ||
      (e.transfer_function == JXL_TRANSFER_FUNCTION_GAMMA &&
       std::abs(e.gamma - 1 / 2.2) < 1e-3);
  return (e.color_space == JXL_COLOR_SPACE_GRAY ||
          (e.color_space == JXL_COLOR_SPACE_RGB &&
           e.primaries == JXL_PRIMARIES_SRGB)) &&
         e.white_point == JXL_WHITE_POINT_D65 && curve;
}

class JxlReader {
 public:
  JxlReader(std::span<const std::uint8_t> bytes, const std::string& name)
      : bytes_(bytes), name_(name) {}

  base::Status decode(Picture& picture) {
    const std::unique_ptr<JxlDecoder, DecoderDestroyer> decoder(
        JxlDecoderCreate(nullptr));
    if (decoder == nullptr) return out_of_memory(name_);
    JxlDecoder* d = decoder.get();
    if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO |
                                         JXL_DEC_COLOR_ENCODING |
                                         JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(d, bytes_.data(), bytes_.size()) !=
            JXL_DEC_SUCCESS) {
      return bad();
    }
    // The input is left open: libjxl then asks for more where the file
    // ends early, rather than failing (and printing why, in some builds).
    picture_ = &picture;
    for (;;) {
      switch (JxlDecoderProcessInput(d)) {
        case JXL_DEC_BASIC_INFO:
          if (base::Status s = read_basic_info(d); !s.is_ok()) return s;
          break;
        case JXL_DEC_COLOR_ENCODING:
          if (!read_colors(d)) return bad();
          break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
          if (!start_image(d)) return bad();
          break;
        case JXL_DEC_FULL_IMAGE:
          return base::Status::ok();  // the first frame
        case JXL_DEC_NEED_MORE_INPUT:
          return picture_failure(name_, "truncated");
        default:
          return bad();
      }
    }
  }

 private:
  base::Status bad() const {
    return bad_picture(name_, "JPEG XL", "libjxl cannot decode it");
  }

  base::Status read_basic_info(JxlDecoder* d) {
    if (JxlDecoderGetBasicInfo(d, &info_) != JXL_DEC_SUCCESS) return bad();
    if (base::Status s = check_pixel_count(name_, info_.xsize, info_.ysize);
        !s.is_ok()) {
      return s;
    }
    const std::uint64_t channels =
        info_.num_color_channels + info_.num_extra_channels;
    if (base::Status s = check_address_space(
            name_, kFixedBytes + std::uint64_t{info_.xsize} * info_.ysize *
                                     (kBytesAChannel * channels + 3));
        !s.is_ok()) {
      return s;
    }
    layout_.colors = info_.num_color_channels == 1 ? PixelLayout::Colors::kGray
                                                   : PixelLayout::Colors::kRgb;
    layout_.alpha = info_.alpha_bits != 0;
    layout_.sixteen_bits = info_.bits_per_sample > 8;
    return base::Status::ok();
  }

  bool read_colors(JxlDecoder* d) {
    if (!info_.uses_original_profile) {
      // Lossy: libjxl makes its own colors sRGB, or those of an original
      // that is read as sRGB.
      JxlColorEncoding wanted{};
      if (JxlDecoderGetColorAsEncodedProfile(d, nullptr,
                                             JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                             &wanted) != JXL_DEC_SUCCESS ||
          !is_srgb(wanted)) {
        wanted = {};
        wanted.color_space = info_.num_color_channels == 1
                                 ? JXL_COLOR_SPACE_GRAY
                                 : JXL_COLOR_SPACE_RGB;
        wanted.white_point = JXL_WHITE_POINT_D65;
        wanted.primaries = JXL_PRIMARIES_SRGB;
        wanted.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
        wanted.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
      }
      if (JxlDecoderSetPreferredColorProfile(d, &wanted) == JXL_DEC_SUCCESS) {
        return true;
      }
    }
    JxlColorEncoding encoding;
    if (JxlDecoderGetColorAsEncodedProfile(d, nullptr,
                                           JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) == JXL_DEC_SUCCESS &&
        is_srgb(encoding)) {
      return true;
    }
    std::size_t size = 0;
    if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                    &size) != JXL_DEC_SUCCESS) {
      return true;  // none to be had: sRGB
    }
    if (size > kMaxProfileBytes) {
      file_colors_.unusable_profile = true;
      return true;
    }
    file_colors_.icc.resize(size);
    return JxlDecoderGetColorAsICCProfile(
               d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
               file_colors_.icc.data(), size) == JXL_DEC_SUCCESS;
  }

  bool start_image(JxlDecoder* d) {
    // The upright size, which orientation may have swapped.
    const bool turned = info_.orientation >= JXL_ORIENT_TRANSPOSE;
    picture_->width = turned ? info_.ysize : info_.xsize;
    picture_->height = turned ? info_.xsize : info_.ysize;
    picture_->rgb.resize(picture_->width * picture_->height * 3);
    converter_ = std::make_unique<RowConverter>(file_colors_, layout_, name_,
                                                picture_->warnings);
    const JxlPixelFormat format = {
        static_cast<std::uint32_t>(layout_.samples()),
        layout_.sixteen_bits ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
        JXL_NATIVE_ENDIAN, 0};
    return JxlDecoderSetImageOutCallback(d, &format, on_pixels, this) ==
           JXL_DEC_SUCCESS;
  }

  static void on_pixels(void* self, std::size_t x, std::size_t y,
                        std::size_t count, const void* pixels) {
    auto* r = static_cast<JxlReader*>(self);
    Picture& p = *r->picture_;
    if (y >= p.height || x >= p.width || count > p.width - x) return;
    r->converter_->convert(static_cast<const std::uint8_t*>(pixels), count,
                           &p.rgb[(y * p.width + x) * 3]);
  }

  std::span<const std::uint8_t> bytes_;
  const std::string& name_;
  Picture* picture_ = nullptr;
  JxlBasicInfo info_{};
  PixelLayout layout_;
  FileColors file_colors_;
  std::unique_ptr<RowConverter> converter_;
};

}  // namespace

base::Status decode_jxl(std::span<const std::uint8_t> bytes,
                        const std::string& name, Picture& picture) {
  if (base::Status s = load_jxl_library(name); !s.is_ok()) return s;
  QuietStderr quiet;
  // Where descriptor 2 cannot be set aside the library may be heard; the
  // picture is read as well.
  (void)quiet.start();
  const base::Status decoded = JxlReader(bytes, name).decode(picture);
  if (const base::CallResult back = quiet.stop(); !back.is_ok()) {
    return picture_failure(name, "can't put back standard error: " +
                                     back.reason());
  }
  return decoded;
}

}  // namespace indexing

#endif

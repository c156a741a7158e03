// HEIC and AVIF through libheif: the primary image, cropped, rotated and
// mirrored as the file says (clap, irot, imir), alpha composited over
// black (premultiplied alpha already is), samples of over 8 bits kept at
// 16 through the color conversion. Its colors are those of its ICC profile,
// or of its nclx description (primaries and transfer curve; a transfer
// curve sepindex does not know, PQ or HLG among them, is read as sRGB's,
// with a warning that names it), or else sRGB (color_profile.h).
//
// Limits, before the library decodes: the pixel limit from the image's
// header, and from a grid's or overlay's own size, which must be its
// header's (heif_grid.h); libheif's own limit on a side, kMaxSide; strict
// decoding, so that a damaged stream is an error and not a picture in
// part.
#include "decoders.h"

#if SEP_HAVE_HEIF
#include <libheif/heif.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string_view>

#include "address_space.h"
#include "color/color_profile.h"
#include "heif_grid.h"
#include "loaders/delay_loaded_library.h"
#include "quiet_stderr.h"

namespace indexing {

namespace {

constexpr int kMaxSide = 65536;

// What libheif and its codecs take to decode, measured under ulimit -v and
// rounded up: their fixed part and the stacks of the codec's threads
// (libde265 waits for ever on a worker it could not start; an AV1
// decoder needs a stack's more, and fails as "Unspecified" without it),
// and a pixel's
// decoded planes, the interleaved RGB libheif converts them to and the RGB
// picture beside them.
constexpr std::uint64_t kFixedBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kPixelBytes = 20, kDeepPixelBytes = 32;

struct HeifReleaser {
  void operator()(heif_context* c) const { heif_context_free(c); }
  void operator()(const heif_image_handle* h) const {
    heif_image_handle_release(h);
  }
  void operator()(const heif_image* i) const { heif_image_release(i); }
  void operator()(heif_decoding_options* o) const {
    heif_decoding_options_free(o);
  }
  void operator()(heif_color_profile_nclx* n) const {
    heif_nclx_color_profile_free(n);
  }
};
template <typename T>
using Held = std::unique_ptr<T, HeifReleaser>;

ColorDescription::Transfer transfer_of(
    heif_transfer_characteristics transfer) {
  using T = ColorDescription::Transfer;
  switch (transfer) {
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
      return T::kBt709;
    case heif_transfer_characteristic_linear:
      return T::kLinear;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
      return T::kGamma22;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      return T::kGamma28;
    default:
      return T::kSrgb;
  }
}

// The name of a transfer curve that transfer_of reads as sRGB's but is
// not, for the warning; empty for sRGB's own and for none.
std::string unknown_transfer(heif_transfer_characteristics transfer) {
  switch (transfer) {
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_unspecified:
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
    case heif_transfer_characteristic_linear:
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      return {};
    case heif_transfer_characteristic_ITU_R_BT_2100_0_PQ:
      return "a PQ transfer curve";
    case heif_transfer_characteristic_ITU_R_BT_2100_0_HLG:
      return "an HLG transfer curve";
    default:
      return "transfer curve " + std::to_string(static_cast<int>(transfer));
  }
}

// Whether a top-level box of the file ends past its end: libheif tells a
// file cut short only as a box it lacks.
bool cut_short(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  while (bytes.size() - at >= 8) {
    std::uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | bytes[at + i];
    if (size == 1) {  // a 64-bit size follows the type
      if (bytes.size() - at < 16) return true;
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | bytes[at + i];
    } else if (size == 0) {  // to the end of the file
      return false;
    }
    if (size < 8) return false;  // libheif's to refuse
    if (size > bytes.size() - at) return true;
    at += static_cast<std::size_t>(size);
  }
  return at != bytes.size();
}

class HeifDecoder {
 public:
  HeifDecoder(std::span<const std::uint8_t> bytes, const std::string& name)
      : bytes_(bytes), name_(name) {}

  base::Status decode(Picture& picture) {
    if (cut_short(bytes_)) return picture_failure(name_, "truncated");
    if (base::Status s = check_heif_derived_images(bytes_, name_);
        !s.is_ok()) {
      return s;
    }
    const Held<heif_context> context(heif_context_alloc());
    if (context == nullptr) return out_of_memory(name_);
    heif_context_set_maximum_image_size_limit(context.get(), kMaxSide);
    heif_context_set_max_decoding_threads(context.get(), 0);
    if (heif_error e = heif_context_read_from_memory_without_copy(
            context.get(), bytes_.data(), bytes_.size(), nullptr);
        e.code != heif_error_Ok) {
      return failure(e);
    }
    heif_image_handle* raw_handle = nullptr;
    if (heif_error e =
            heif_context_get_primary_image_handle(context.get(), &raw_handle);
        e.code != heif_error_Ok) {
      return failure(e);
    }
    const Held<const heif_image_handle> handle(raw_handle);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0) return bad("no image size");
    if (base::Status s = check_pixel_count(name_, width, height); !s.is_ok()) {
      return s;
    }
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    if (base::Status s = check_address_space(
            name_, kFixedBytes + (av1() ? 2 : 1) * thread_stack_bytes() +
                       std::uint64_t(width) * std::uint64_t(height) *
                           (deep ? kDeepPixelBytes : kPixelBytes));
        !s.is_ok()) {
      return s;
    }
    const Held<heif_decoding_options> options(heif_decoding_options_alloc());
    if (options == nullptr) return out_of_memory(name_);
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 0;
    options->strict_decoding = 1;
    heif_image* raw_image = nullptr;
    const heif_error e =
        heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                          chroma(alpha, deep), options.get());
    // Held before the result is looked at: whatever image a failed decode
    // still hands back is released too.
    const Held<const heif_image> image(raw_image);
    if (e.code != heif_error_Ok) return failure(e);
    const FileColors colors = file_colors(handle.get(), picture.warnings);
    return take_pixels(image.get(), alpha && !premultiplied(handle.get()),
                       deep, colors, picture);
  }

 private:
  base::Status failure(const heif_error& e) const {
    if (e.code == heif_error_Memory_allocation_error) {
      return out_of_memory(name_);
    }
    if (e.subcode == heif_suberror_End_of_data) {
      return picture_failure(name_, "truncated");
    }
    return bad(e.message != nullptr ? e.message : "unknown error");
  }
  base::Status bad(const std::string& reason) const {
    return bad_picture(name_, "HEIF", reason);
  }

  // Whether the major brand is AVIF's.
  bool av1() const { return avif_brand(bytes_); }

  static bool premultiplied(const heif_image_handle* handle) {
    return heif_image_handle_is_premultiplied_alpha(handle) != 0;
  }

  static heif_chroma chroma(bool alpha, bool deep) {
    constexpr bool little = std::endian::native == std::endian::little;
    if (!deep) {
      return alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    }
    if (alpha) {
      return little ? heif_chroma_interleaved_RRGGBBAA_LE
                    : heif_chroma_interleaved_RRGGBBAA_BE;
    }
    return little ? heif_chroma_interleaved_RRGGBB_LE
                  : heif_chroma_interleaved_RRGGBB_BE;
  }

  FileColors file_colors(const heif_image_handle* handle,
                         std::vector<std::string>& warnings) const {
    FileColors colors;
    const heif_color_profile_type type =
        heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_rICC ||
        type == heif_color_profile_type_prof) {
      const std::size_t size =
          heif_image_handle_get_raw_color_profile_size(handle);
      if (size > kMaxProfileBytes) {
        colors.unusable_profile = true;
        return colors;
      }
      colors.icc.resize(size);
      if (heif_image_handle_get_raw_color_profile(handle, colors.icc.data())
              .code != heif_error_Ok) {
        colors.icc.clear();
        colors.unusable_profile = true;
      }
      return colors;
    }
    heif_color_profile_nclx* raw = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &raw).code !=
            heif_error_Ok ||
        raw == nullptr) {
      return colors;
    }
    const Held<heif_color_profile_nclx> nclx(raw);
    if (const std::string unknown =
            unknown_transfer(nclx->transfer_characteristics);
        !unknown.empty()) {
      warnings.push_back("sepindex: " + name_ + ": " + unknown +
                         ", which sepindex does not apply; its colors are "
                         "read with sRGB's\n");
    }
    if (nclx->color_primaries == heif_color_primaries_unspecified &&
        nclx->transfer_characteristics ==
            heif_transfer_characteristic_unspecified) {
      return colors;
    }
    colors.description = ColorDescription{
        nclx->color_primary_red_x,   nclx->color_primary_red_y,
        nclx->color_primary_green_x, nclx->color_primary_green_y,
        nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
        nclx->color_primary_white_x, nclx->color_primary_white_y,
        transfer_of(nclx->transfer_characteristics)};
    return colors;
  }

  // The decoded rows, samples of over 8 bits stretched to 16, alpha made
  // opaque where it is premultiplied, through the color conversion.
  base::Status take_pixels(const heif_image* image, bool composite,
                           bool deep, const FileColors& colors,
                           Picture& picture) const {
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    if (plane == nullptr || width <= 0 || height <= 0) {
      return bad("no decoded pixels");
    }
    if (base::Status s = check_pixel_count(name_, width, height); !s.is_ok()) {
      return s;
    }
    const bool alpha =
        heif_image_has_channel(image, heif_channel_Alpha) != 0 ||
        heif_image_get_chroma_format(image) == heif_chroma_interleaved_RGBA ||
        heif_image_get_chroma_format(image) ==
            heif_chroma_interleaved_RRGGBBAA_LE ||
        heif_image_get_chroma_format(image) ==
            heif_chroma_interleaved_RRGGBBAA_BE;
    PixelLayout layout;
    layout.alpha = alpha;
    layout.sixteen_bits = deep;
    const int bits =
        heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
    const std::uint32_t max = deep ? (1u << bits) - 1 : 255;
    const RowConverter converter(colors, layout, name_, picture.warnings);
    picture.width = static_cast<std::size_t>(width);
    picture.height = static_cast<std::size_t>(height);
    picture.rgb.resize(picture.width * picture.height * 3);
    const std::size_t samples = layout.samples() * picture.width;
    std::vector<std::uint8_t> row(samples * (deep ? 2 : 1));
    for (std::size_t y = 0; y < picture.height; ++y) {
      const std::uint8_t* in = plane + y * static_cast<std::size_t>(stride);
      if (deep) {
        for (std::size_t i = 0; i < samples; ++i) {
          std::uint16_t v;
          std::memcpy(&v, in + 2 * i, 2);
          v = static_cast<std::uint16_t>((std::min<std::uint32_t>(v, max) *
                                              65535u + max / 2) / max);
          std::memcpy(&row[2 * i], &v, 2);
        }
      } else {
        std::memcpy(row.data(), in, row.size());
      }
      if (alpha && !composite) make_opaque(row, layout, picture.width);
      converter.convert(row.data(), picture.width,
                        &picture.rgb[y * picture.width * 3]);
    }
    return base::Status::ok();
  }

  static void make_opaque(std::vector<std::uint8_t>& row,
                          const PixelLayout& layout, std::size_t count) {
    const std::size_t pixel = layout.bytes_per_pixel();
    const std::size_t alpha = pixel - (layout.sixteen_bits ? 2 : 1);
    for (std::size_t x = 0; x < count; ++x) {
      std::memset(&row[x * pixel + alpha], 0xFF, pixel - alpha);
    }
  }

  std::span<const std::uint8_t> bytes_;
  const std::string& name_;
};

}  // namespace

base::Status decode_heif(std::span<const std::uint8_t> bytes,
                         const std::string& name, Picture& picture) {
  if (base::Status s = load_heif_library(name); !s.is_ok()) return s;
  return decode_quietly(
      name, [&] { return HeifDecoder(bytes, name).decode(picture); });
}

}  // namespace indexing

#endif

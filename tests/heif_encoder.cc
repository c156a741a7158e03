#include <libheif/heif.h>

#include <cstring>
#include <stdexcept>

#include "format_encoders.h"

namespace tests {

namespace {

void check(const heif_error& e, const char* what) {
  if (e.code != heif_error_Ok) {
    throw std::runtime_error(std::string(what) + ": " + e.message);
  }
}

heif_error append(heif_context*, const void* data, std::size_t size,
                  void* out) {
  auto* bytes = static_cast<Bytes*>(out);
  const auto* d = static_cast<const std::uint8_t*>(data);
  bytes->insert(bytes->end(), d, d + size);
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

Bytes encode_heif(const HeifPicture& p) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  check(heif_context_get_encoder_for_format(
            context, p.avif ? heif_compression_AV1 : heif_compression_HEVC,
            &encoder),
        "encoder");
  heif_encoder_set_lossy_quality(encoder, p.quality);
  // libaom 3.6 with libheif 1.15 fails an assertion at 4:2:0 and 4:4:4.
  heif_encoder_set_parameter_string(encoder, "chroma", p.avif ? "422" : "444");
  const bool deep = p.bits > 8;
  const heif_chroma chroma =
      deep ? (p.alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                      : heif_chroma_interleaved_RRGGBB_LE)
           : (p.alpha ? heif_chroma_interleaved_RGBA
                      : heif_chroma_interleaved_RGB);
  heif_image* image = nullptr;
  check(heif_image_create(p.width, p.height, heif_colorspace_RGB, chroma,
                          &image),
        "image");
  check(heif_image_add_plane(image, heif_channel_interleaved, p.width,
                             p.height, p.bits),
        "plane");
  int stride = 0;
  std::uint8_t* plane =
      heif_image_get_plane(image, heif_channel_interleaved, &stride);
  const std::size_t channels = p.alpha ? 4 : 3;
  for (int y = 0; y < p.height; ++y) {
    for (std::size_t i = 0; i < p.width * channels; ++i) {
      const std::uint16_t v = p.samples[y * p.width * channels + i];
      std::uint8_t* at = plane + static_cast<std::size_t>(y) * stride;
      if (deep) {
        at[2 * i] = static_cast<std::uint8_t>(v);  // little-endian
        at[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
      } else {
        at[i] = static_cast<std::uint8_t>(v);
      }
    }
  }
  if (!p.icc.empty()) {
    check(heif_image_set_raw_color_profile(image, "prof", p.icc.data(),
                                           p.icc.size()),
          "profile");
  }
  heif_color_profile_nclx* nclx = nullptr;
  if (p.primaries != 0) {
    nclx = heif_nclx_color_profile_alloc();
    check(heif_nclx_color_profile_set_color_primaries(nclx, p.primaries),
          "primaries");
    check(heif_nclx_color_profile_set_transfer_characteristics(nclx,
                                                               p.transfer),
          "transfer");
    check(heif_nclx_color_profile_set_matrix_coefficients(nclx, 6), "matrix");
    nclx->full_range_flag = 1;
    check(heif_image_set_nclx_color_profile(image, nclx), "nclx");
  }
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(p.orientation);
  // Without it libheif wraps a HEIC picture in a grid and writes no colr
  // box for the grid.
  options->macOS_compatibility_workaround = 0;
  options->output_nclx_profile = nclx;
  heif_image_handle* handle = nullptr;
  check(heif_context_encode_image(context, image, encoder, options, &handle),
        "encode");
  Bytes out;
  heif_writer writer{1, append};
  check(heif_context_write(context, &writer, &out), "write");
  heif_image_handle_release(handle);
  heif_encoding_options_free(options);
  if (nclx != nullptr) heif_nclx_color_profile_free(nclx);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return out;
}

}  // namespace tests

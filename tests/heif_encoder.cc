/*
 * Turns a picture held in memory into the bytes of a HEIC or AVIF file through libheif. The
 * samples are copied into a libheif image, color profiles are attached to it, and the context
 * encodes it and writes the file through a callback into a vector. Failures passed to the checking
 * helper become exceptions, so each libheif object goes into an owning pointer as soon as the call
 * that made it has succeeded.
 */
#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "format_encoders.h"

namespace tests {

namespace {

void check(const heif_error& e, const char* what) {
  if (e.code != heif_error_Ok) {
    throw std::runtime_error(std::string(what) + ": " + e.message);
  }
}

// The writer callback: `out` is the vector whose address was given to heif_context_write(). Each
// call adds at the end, so output handed over in several pieces would still come out in order.
heif_error append(heif_context*, const void* data, std::size_t size,
                  void* out) {
  auto* bytes = static_cast<Bytes*>(out);
  const auto* d = static_cast<const std::uint8_t*>(data);
  bytes->insert(bytes->end(), d, d + size);
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// libheif's objects, released however encode_heif() ends.
struct Release {
  void operator()(heif_context* c) const { heif_context_free(c); }
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
  void operator()(heif_image* i) const { heif_image_release(i); }
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
  void operator()(heif_encoding_options* o) const {
    heif_encoding_options_free(o);
  }
  void operator()(heif_color_profile_nclx* n) const {
    heif_nclx_color_profile_free(n);
  }
};
// One deleter serves every type, as overload resolution picks the matching release function from
// the pointer's type. An empty Held calls none of them.
template <typename T>
using Held = std::unique_ptr<T, Release>;

}  // namespace

// x265 and libaom keep allocations of their own to the process's end:
// under LeakSanitizer (CI's sanitizer build) the tests that encode HEIC and
// AVIF are not to fail for them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265\nleak:libaom\n";
}

Bytes encode_heif(const HeifPicture& p) {
  const Held<heif_context> context(heif_context_alloc());
  heif_encoder* raw_encoder = nullptr;
  check(heif_context_get_encoder_for_format(
            context.get(),
            p.avif ? heif_compression_AV1 : heif_compression_HEVC,
            &raw_encoder),
        "encoder");
  const Held<heif_encoder> encoder(raw_encoder);
  heif_encoder_set_lossy_quality(encoder.get(), p.quality);
  // libaom 3.6 with libheif 1.15 fails an assertion at 4:2:0 and 4:4:4.
  heif_encoder_set_parameter_string(encoder.get(), "chroma",
                                    p.avif ? "422" : "444");
  const bool deep = p.bits > 8;
  const heif_chroma chroma =
      deep ? (p.alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                      : heif_chroma_interleaved_RRGGBB_LE)
           : (p.alpha ? heif_chroma_interleaved_RGBA
                      : heif_chroma_interleaved_RGB);
  heif_image* raw_image = nullptr;
  check(heif_image_create(p.width, p.height, heif_colorspace_RGB, chroma,
                          &raw_image),
        "image");
  const Held<heif_image> image(raw_image);
  heif_image_set_premultiplied_alpha(image.get(), p.premultiplied ? 1 : 0);
  check(heif_image_add_plane(image.get(), heif_channel_interleaved, p.width,
                             p.height, p.bits),
        "plane");
  // libheif may pad its rows, so each row starts at y times the stride it reports, not at y times
  // the row's own bytes.
  int stride = 0;
  std::uint8_t* plane =
      heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  const std::size_t channels = p.alpha ? 4 : 3;
  for (int y = 0; y < p.height; ++y) {
    for (std::size_t i = 0; i < p.width * channels; ++i) {
      // The source has no padding: with a width of 2 and alpha, a row is 8 samples, so y = 1 and i
      // = 3 read samples[11]. A deep sample fills two bytes: 0x3FF is stored as 0xFF, then 0x03.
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
    check(heif_image_set_raw_color_profile(image.get(), "prof", p.icc.data(),
                                           p.icc.size()),
          "profile");
  }
  // Declared outside the branch because the encoding options borrow this pointer until the picture
  // is encoded. It stays null when primaries is 0.
  Held<heif_color_profile_nclx> nclx;
  if (p.primaries != 0) {
    nclx.reset(heif_nclx_color_profile_alloc());
    check(heif_nclx_color_profile_set_color_primaries(nclx.get(), p.primaries),
          "primaries");
    check(heif_nclx_color_profile_set_transfer_characteristics(nclx.get(),
                                                               p.transfer),
          "transfer");
    check(heif_nclx_color_profile_set_matrix_coefficients(nclx.get(), 6),
          "matrix");
    nclx->full_range_flag = 1;
    check(heif_image_set_nclx_color_profile(image.get(), nclx.get()), "nclx");
  }
  const Held<heif_encoding_options> options(heif_encoding_options_alloc());
  // The cast needs no table, since libheif numbers its orientations as EXIF does, 1 to 8.
  options->image_orientation = static_cast<heif_orientation>(p.orientation);
  // With it libheif wraps a HEIC picture in a grid and writes no colr
  // box for the grid.
  options->macOS_compatibility_workaround = p.grid ? 1 : 0;
  options->output_nclx_profile = nclx.get();
  heif_image_handle* raw_handle = nullptr;
  check(heif_context_encode_image(context.get(), image.get(), encoder.get(),
                                  options.get(), &raw_handle),
        "encode");
  // Held only to be released: the context keeps the encoded image, and the write below takes it
  // from there.
  const Held<heif_image_handle> handle(raw_handle);
  Bytes out;
  heif_writer writer{1, append};
  check(heif_context_write(context.get(), &writer, &out), "write");
  return out;
}

}  // namespace tests

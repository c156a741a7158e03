// libheif, opened when sepindex first reads a HEIC or AVIF picture
// (delay_loaded_library.h): each function heif_decoder.cc calls, defined
// with heif.h's signature, calls libheif's own.
#include "loaders/delay_loaded_library.h"

#if SEP_HAVE_HEIF
#include <libheif/heif.h>

// The one list behind both the enum of indices and the table of names, so the two cannot fall out
// of step: heif_context_free, second here, has index 1 in both and in the addresses found. A
// function left out has no kIndexOf_ constant, so its SEP_REAL does not compile. One that the
// installed library lacks makes the whole load fail, even if it would not be called.
#define SEP_HEIF_FUNCTIONS(F)                     \
  F(heif_context_alloc)                           \
  F(heif_context_free)                            \
  F(heif_context_get_primary_image_handle)        \
  F(heif_context_read_from_memory_without_copy)   \
  F(heif_context_set_max_decoding_threads)        \
  F(heif_context_set_maximum_image_size_limit)    \
  F(heif_decode_image)                            \
  F(heif_decoding_options_alloc)                  \
  F(heif_decoding_options_free)                   \
  F(heif_image_get_bits_per_pixel_range)          \
  F(heif_image_get_chroma_format)                 \
  F(heif_image_get_height)                        \
  F(heif_image_get_plane_readonly)                \
  F(heif_image_get_width)                         \
  F(heif_image_handle_get_color_profile_type)     \
  F(heif_image_handle_get_height)                 \
  F(heif_image_handle_get_luma_bits_per_pixel)    \
  F(heif_image_handle_get_nclx_color_profile)     \
  F(heif_image_handle_get_raw_color_profile)      \
  F(heif_image_handle_get_raw_color_profile_size) \
  F(heif_image_handle_get_width)                  \
  F(heif_image_handle_has_alpha_channel)          \
  F(heif_image_handle_is_premultiplied_alpha)     \
  F(heif_image_handle_release)                    \
  F(heif_image_has_channel)                       \
  F(heif_image_release)                           \
  F(heif_nclx_color_profile_free)
// Defines libheif() for this file alone, and load_heif_library for the decoder. The list must
// stand above this line, and the wrappers below it, as SEP_REAL uses the enum made here.
SEP_DELAY_LOADED_LIBRARY(heif, SEP_HEIF_SONAME, SEP_HEIF_FUNCTIONS)

extern "C" {

// The decoder's calls link to these definitions, so the program needs no link to libheif itself.
// There is no endless recursion: dlsym searches the opened library's handle, not the program.
// SEP_REAL yields a function pointer, which the second parentheses call.
heif_context* heif_context_alloc() {
  return SEP_REAL(libheif(), heif_context_alloc)();
}
void heif_context_free(heif_context* context) {
  SEP_REAL(libheif(), heif_context_free)(context);
}
// On success the caller owns the handle and gives it back through heif_image_handle_release.
heif_error heif_context_get_primary_image_handle(heif_context* context,
                                                 heif_image_handle** handle) {
  return SEP_REAL(libheif(), heif_context_get_primary_image_handle)(context,
                                                                    handle);
}
// Since libheif keeps no copy, `memory` must stay valid and unchanged for as long as the context
// is in use.
heif_error heif_context_read_from_memory_without_copy(
    heif_context* context, const void* memory, size_t size,
    const heif_reading_options* options) {
  return SEP_REAL(libheif(), heif_context_read_from_memory_without_copy)(
      context, memory, size, options);
}
// Zero decodes on the calling thread, while 1 still starts a background thread.
void heif_context_set_max_decoding_threads(heif_context* context,
                                           int max_threads) {
  SEP_REAL(libheif(), heif_context_set_max_decoding_threads)(context,
                                                             max_threads);
}
// The limit is on area, the square of the argument: 1000 allows 1,000,000 pixels, in whatever
// shape.
void heif_context_set_maximum_image_size_limit(heif_context* context,
                                               int maximum_width) {
  SEP_REAL(libheif(), heif_context_set_maximum_image_size_limit)(
      context, maximum_width);
}
// A null `options` means the defaults. The decoded image is a separate object from the handle,
// with its own release.
heif_error heif_decode_image(const heif_image_handle* handle,
                             heif_image** image, heif_colorspace colorspace,
                             heif_chroma chroma,
                             const heif_decoding_options* options) {
  return SEP_REAL(libheif(), heif_decode_image)(handle, image, colorspace,
                                                chroma, options);
}
// The library allocates the options because the struct may grow between versions; one made by the
// caller could be too short for the library opened.
heif_decoding_options* heif_decoding_options_alloc() {
  return SEP_REAL(libheif(), heif_decoding_options_alloc)();
}
void heif_decoding_options_free(heif_decoding_options* options) {
  SEP_REAL(libheif(), heif_decoding_options_free)(options);
}
// Counts the bits that carry the value, not those that store it: a 10-bit sample kept in two bytes
// gives 10.
int heif_image_get_bits_per_pixel_range(const heif_image* image,
                                        heif_channel channel) {
  return SEP_REAL(libheif(), heif_image_get_bits_per_pixel_range)(image,
                                                                  channel);
}
heif_chroma heif_image_get_chroma_format(const heif_image* image) {
  return SEP_REAL(libheif(), heif_image_get_chroma_format)(image);
}
// Sizes are asked for by channel because subsampled chroma planes are smaller: in 4:2:0, a luma
// plane 100 high has chroma planes 50 high.
int heif_image_get_height(const heif_image* image, heif_channel channel) {
  return SEP_REAL(libheif(), heif_image_get_height)(image, channel);
}
// `stride` receives the bytes from one row to the next, which padding can make larger than the
// row's pixels. The plane belongs to the image, so it must not be freed on its own.
const uint8_t* heif_image_get_plane_readonly(const heif_image* image,
                                             heif_channel channel,
                                             int* stride) {
  return SEP_REAL(libheif(), heif_image_get_plane_readonly)(image, channel,
                                                            stride);
}
int heif_image_get_width(const heif_image* image, heif_channel channel) {
  return SEP_REAL(libheif(), heif_image_get_width)(image, channel);
}
heif_color_profile_type heif_image_handle_get_color_profile_type(
    const heif_image_handle* handle) {
  return SEP_REAL(libheif(), heif_image_handle_get_color_profile_type)(handle);
}
int heif_image_handle_get_height(const heif_image_handle* handle) {
  return SEP_REAL(libheif(), heif_image_handle_get_height)(handle);
}
int heif_image_handle_get_luma_bits_per_pixel(const heif_image_handle* handle) {
  return SEP_REAL(libheif(), heif_image_handle_get_luma_bits_per_pixel)(handle);
}
// The profile is allocated for the caller, who frees it with heif_nclx_color_profile_free.
heif_error heif_image_handle_get_nclx_color_profile(
    const heif_image_handle* handle, heif_color_profile_nclx** profile) {
  return SEP_REAL(libheif(), heif_image_handle_get_nclx_color_profile)(
      handle, profile);
}
// Writes into the caller's buffer without being told its length, so the buffer must first be given
// the size that the next function returns.
heif_error heif_image_handle_get_raw_color_profile(
    const heif_image_handle* handle, void* profile) {
  return SEP_REAL(libheif(), heif_image_handle_get_raw_color_profile)(handle,
                                                                      profile);
}
size_t heif_image_handle_get_raw_color_profile_size(
    const heif_image_handle* handle) {
  return SEP_REAL(libheif(), heif_image_handle_get_raw_color_profile_size)(
      handle);
}
int heif_image_handle_get_width(const heif_image_handle* handle) {
  return SEP_REAL(libheif(), heif_image_handle_get_width)(handle);
}
int heif_image_handle_has_alpha_channel(const heif_image_handle* handle) {
  return SEP_REAL(libheif(), heif_image_handle_has_alpha_channel)(handle);
}
// Nonzero means the colors already carry the alpha factor: 200 at half alpha is stored as about
// 100, and multiplying again would darken it to 50.
int heif_image_handle_is_premultiplied_alpha(const heif_image_handle* handle) {
  return SEP_REAL(libheif(), heif_image_handle_is_premultiplied_alpha)(handle);
}
void heif_image_handle_release(const heif_image_handle* handle) {
  SEP_REAL(libheif(), heif_image_handle_release)(handle);
}
// Asks about the decoded image, where heif_image_handle_has_alpha_channel asks about the picture
// before decoding.
int heif_image_has_channel(const heif_image* image, heif_channel channel) {
  return SEP_REAL(libheif(), heif_image_has_channel)(image, channel);
}
// Pointers from heif_image_get_plane_readonly are dead after this, so the pixels must be read or
// copied first.
void heif_image_release(const heif_image* image) {
  SEP_REAL(libheif(), heif_image_release)(image);
}
void heif_nclx_color_profile_free(heif_color_profile_nclx* profile) {
  SEP_REAL(libheif(), heif_nclx_color_profile_free)(profile);
}

}  // extern "C"

#endif

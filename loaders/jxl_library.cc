// libjxl, opened when sepindex first reads a JPEG XL picture
// (delay_loaded_library.h): each function jxl_decoder.cc calls, defined
// with decode.h's signature, calls libjxl's own.
#include "loaders/delay_loaded_library.h"

#if SEP_HAVE_JXL
#include <jxl/decode.h>

// A macro that takes a macro: F is applied to one name after another, so a single list can serve
// whatever SEP_DELAY_LOADED_LIBRARY builds from it. The names and the definitions below are kept
// in step, eleven of each.
#define SEP_JXL_FUNCTIONS(F)              \
  F(JxlDecoderCreate)                     \
  F(JxlDecoderDestroy)                    \
  F(JxlDecoderGetBasicInfo)               \
  F(JxlDecoderGetColorAsEncodedProfile)   \
  F(JxlDecoderGetColorAsICCProfile)       \
  F(JxlDecoderGetICCProfileSize)          \
  F(JxlDecoderProcessInput)               \
  F(JxlDecoderSetImageOutCallback)        \
  F(JxlDecoderSetInput)                   \
  F(JxlDecoderSetPreferredColorProfile)   \
  F(JxlDecoderSubscribeEvents)
SEP_DELAY_LOADED_LIBRARY(jxl, SEP_JXL_SONAME, SEP_JXL_FUNCTIONS)

extern "C" {

// This has the name and C linkage that decode.h declares, so an ordinary call lands here. The body
// has to go through SEP_REAL, since a plain call to JxlDecoderCreate would call this function
// again. The decoder returned is the caller's to release with JxlDecoderDestroy.
JxlDecoder* JxlDecoderCreate(const JxlMemoryManager* memory_manager) {
  return SEP_REAL(libjxl(), JxlDecoderCreate)(memory_manager);
}
void JxlDecoderDestroy(JxlDecoder* decoder) {
  SEP_REAL(libjxl(), JxlDecoderDestroy)(decoder);
}
JxlDecoderStatus JxlDecoderGetBasicInfo(const JxlDecoder* decoder,
                                        JxlBasicInfo* info) {
  return SEP_REAL(libjxl(), JxlDecoderGetBasicInfo)(decoder, info);
}
JxlDecoderStatus JxlDecoderGetColorAsEncodedProfile(
    const JxlDecoder* decoder, const JxlPixelFormat* unused_format,
    JxlColorProfileTarget target, JxlColorEncoding* color_encoding) {
  return SEP_REAL(libjxl(), JxlDecoderGetColorAsEncodedProfile)(
      decoder, unused_format, target, color_encoding);
}
// The buffer belongs to the caller and has to hold the size that JxlDecoderGetICCProfileSize
// reports, so that call comes first.
JxlDecoderStatus JxlDecoderGetColorAsICCProfile(
    const JxlDecoder* decoder, const JxlPixelFormat* unused_format,
    JxlColorProfileTarget target, uint8_t* icc_profile, size_t size) {
  return SEP_REAL(libjxl(), JxlDecoderGetColorAsICCProfile)(
      decoder, unused_format, target, icc_profile, size);
}
JxlDecoderStatus JxlDecoderGetICCProfileSize(
    const JxlDecoder* decoder, const JxlPixelFormat* unused_format,
    JxlColorProfileTarget target, size_t* size) {
  return SEP_REAL(libjxl(), JxlDecoderGetICCProfileSize)(
      decoder, unused_format, target, size);
}
JxlDecoderStatus JxlDecoderProcessInput(JxlDecoder* decoder) {
  return SEP_REAL(libjxl(), JxlDecoderProcessInput)(decoder);
}
// libjxl receives the callback itself, not a wrapper, and runs it later, from within
// JxlDecoderProcessInput. What opaque points to therefore has to live until decoding ends.
JxlDecoderStatus JxlDecoderSetImageOutCallback(JxlDecoder* decoder,
                                               const JxlPixelFormat* format,
                                               JxlImageOutCallback callback,
                                               void* opaque) {
  return SEP_REAL(libjxl(), JxlDecoderSetImageOutCallback)(decoder, format,
                                                           callback, opaque);
}
// libjxl reads the bytes in place rather than copying them, so data must stay valid while the
// decoder works on it.
JxlDecoderStatus JxlDecoderSetInput(JxlDecoder* decoder, const uint8_t* data,
                                    size_t size) {
  return SEP_REAL(libjxl(), JxlDecoderSetInput)(decoder, data, size);
}
JxlDecoderStatus JxlDecoderSetPreferredColorProfile(
    JxlDecoder* decoder, const JxlColorEncoding* color_encoding) {
  return SEP_REAL(libjxl(), JxlDecoderSetPreferredColorProfile)(
      decoder, color_encoding);
}
// events_wanted is a set of JxlDecoderStatus bits joined with OR, chosen before the first
// JxlDecoderProcessInput.
JxlDecoderStatus JxlDecoderSubscribeEvents(JxlDecoder* decoder,
                                           int events_wanted) {
  return SEP_REAL(libjxl(), JxlDecoderSubscribeEvents)(decoder, events_wanted);
}

}  // extern "C"

#endif

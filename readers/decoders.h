// The format decoders behind decode_picture, and the failures they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "color/over_black.h"
#include "picture/failure.h"
#include "picture/picture.h"
#include "readers/picture_decoder.h"
#include "resample/picture_sink.h"

namespace indexing {

// Whether a HEIF file's major brand is AVIF's.
inline bool avif_brand(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12) return false;
  const std::string_view brand(reinterpret_cast<const char*>(&bytes[8]), 4);
  return brand == "avif" || brand == "avis";
}

base::Status decode_pnm(std::span<const std::uint8_t> bytes,
                        const std::string& name, Picture& picture);
base::Status decode_bmp(std::span<const std::uint8_t> bytes,
                        const std::string& name, Picture& picture);
// Each of these is defined only in a build with its library (SEP_HAVE_*):
// decode_picture refuses its format elsewhere.
// These start `sink` and hand it their picture: row by row as they decode
// it where they can (see each decoder), else whole.
base::Status decode_png(std::span<const std::uint8_t> bytes,
                        const std::string& name, PictureSink& sink);
base::Status decode_jpeg(std::span<const std::uint8_t> bytes,
                         const std::string& name, PictureSink& sink);
base::Status decode_webp(std::span<const std::uint8_t> bytes,
                         const std::string& name, PictureSink& sink);
base::Status decode_gif(std::span<const std::uint8_t> bytes,
                        const std::string& name, Picture& picture);
base::Status decode_tiff(std::span<const std::uint8_t> bytes,
                         const std::string& name, Picture& picture);
// HEIC and AVIF.
base::Status decode_heif(std::span<const std::uint8_t> bytes,
                         const std::string& name, Picture& picture);
base::Status decode_jxl(std::span<const std::uint8_t> bytes,
                        const std::string& name, Picture& picture);

}  // namespace indexing

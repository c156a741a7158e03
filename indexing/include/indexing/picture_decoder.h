// Decoding a picture file's bytes, told apart by their first bytes: PNG,
// JPEG, GIF and WebP (each where this build has its library), BMP and PNM
// (PBM, PGM, PPM, plain and raw, any maxval).
//
// A failure is one line naming the picture `name`. Nothing is allocated for
// pixels before the header is known to fit kMaxPixels and, where the format
// bounds it, the data is long enough to hold them (see each decoder).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"
#include "indexing/picture.h"

namespace indexing {

base::Status decode_picture(std::span<const std::uint8_t> bytes,
                            const std::string& name, Picture& picture);

}  // namespace indexing

// Decoding a picture file's bytes: PNG (where this build has libpng) or
// PNM (PBM, PGM, PPM, plain and raw, any maxval), told apart by their
// first bytes.
//
// A failure is one line naming the picture `name`. Nothing is allocated for
// pixels before the header is known to fit kMaxPixels and the data is long
// enough to hold them.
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

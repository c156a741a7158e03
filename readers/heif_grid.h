// The sizes a HEIF file's derived images claim, read from its boxes before
// libheif decodes anything: libheif takes the size of an image grid, or of
// an overlay's canvas, from the derived image's own data, not from its ispe
// property, and decodes each tile at the size the tile's ispe says.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"

namespace indexing {

// Refuses a file in which a grid or overlay image is of another size than
// its ispe property says, or of more than kMaxPixels, or whose tile has
// more pixels than its grid; `name` is the picture's, for the message.
// Boxes it cannot follow are left to libheif to refuse.
base::Status check_heif_derived_images(std::span<const std::uint8_t> bytes,
                                       const std::string& name);

}  // namespace indexing

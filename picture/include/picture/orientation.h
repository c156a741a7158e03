// The EXIF orientation of a photograph: the tag read from an EXIF block,
// and the picture turned upright by it, as a camera that stored it sideways
// meant it to be seen.
#pragma once

#include <cstdint>
#include <span>

#include "picture/picture.h"

namespace indexing {

// Whether a JPEG's APP1 segment is an EXIF block ("Exif", two zero bytes):
// a file's first such segment is its EXIF, and other APP1 segments (XMP)
// are none.
bool is_exif(std::span<const std::uint8_t> app1);

// Orientation 1 to 8 from the bytes of a JPEG's APP1 segment ("Exif", two
// zero bytes, then TIFF data); 1, upright as stored, where the segment is
// no EXIF or has no valid tag. Reads nothing outside `app1`.
int exif_orientation(std::span<const std::uint8_t> app1);

// An RGB picture made upright from `orientation` (1 to 8): 2 mirrored, 3
// turned half round, 4 flipped, 5 transposed, 6 turned a quarter clockwise,
// 7 transversed, 8 turned a quarter counterclockwise. 5 to 8 swap the width
// and height.
void orient(Picture& picture, int orientation);

}  // namespace indexing

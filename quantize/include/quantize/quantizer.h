// The colors of an RGB picture as palette indices, one byte a pixel.
//
// A picture with at most `max_colors` distinct colors gets exactly those.
// One with more gets `max_colors` colors chosen to keep the mean CIELAB
// error small, without dithering: a median cut in Lab, refined by k-means
// passes, then each pixel the exactly nearest palette color in Lab. Either
// way the palette holds only colors that pixels use, in the order in which
// the picture (row by row) first uses them, and the same picture always
// gets the same palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/picture.h"

namespace indexing {

// `rgb` holds three bytes (red, green, blue) a pixel; 1 <= max_colors <= 256.
IndexedColors index_colors(std::span<const std::uint8_t> rgb,
                           std::size_t max_colors);

}  // namespace indexing

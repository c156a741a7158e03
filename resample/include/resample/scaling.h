// A picture scaled to a given width, keeping its aspect ratio: the height
// is rounded to the nearest row, and is at least 1.
//
// Filtered in linear light, where a display's light adds: shrinking
// averages the area each new pixel covers, enlarging interpolates linearly
// between the nearest pixels' centres. So a black and white checkerboard
// shrunk by 2 is the gray whose light is half of white's, not sRGB 128.
// The result is RGB, the same on every machine.
#pragma once

#include <cstddef>
#include <string>

#include "base/status.h"
#include "picture/picture.h"

namespace indexing {

// The height a picture `width` wide gets, from its own size.
std::size_t scaled_height(std::size_t from_width, std::size_t from_height,
                          std::size_t width);

// Fails, before allocating, when the result would have more than
// kMaxPixels pixels; `name` is the picture's, for the message. A picture
// already `width` wide is left as it is.
base::Status scale_to_width(Picture& picture, std::size_t width,
                            const std::string& name);

}  // namespace indexing

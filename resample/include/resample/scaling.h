// A picture scaled to a given width, keeping its aspect ratio: the height
// is rounded to the nearest row, and is at least 1. Or scaled into a box,
// keeping its aspect ratio: to fit inside it, as large as fits, or to
// cover it, as small as covers it, the part past the box cropped; the
// side that does not meet the box's is rounded the same way.
//
// Filtered in linear light, where a display's light adds: shrinking
// averages the area each new pixel covers, enlarging interpolates linearly
// between the nearest pixels' centres. So a black and white checkerboard
// shrunk by 2 is the gray whose light is half of white's, not sRGB 128.
// The result is RGB, the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"
#include "picture/picture.h"

namespace indexing {

// What a picture is scaled to: a width alone, or a box of width x height
// that it fits inside or covers.
struct ScaleTarget {
  // 0 leaves the picture unscaled.
  ScaleTarget(std::size_t width = 0) : width(width) {}
  ScaleTarget(std::size_t width, std::size_t height, bool cover)
      : width(width), height(height), cover(cover) {}
  std::size_t width;
  std::size_t height = 0;  // 0: a width alone
  bool cover = false;
};

// A picture scaled to width x height, of which the part kept_width x
// kept_height at (left, top) is kept: the whole but for a cover, whose
// part is the middle, an odd pixel more cut at the right or the bottom.
// The scaled sides are in 64 bits: a thin picture covering a box can make
// one longer than any picture sepindex takes, and the rest holds only
// when both are within kMaxPixels.
struct Framing {
  std::uint64_t width = 0, height = 0;
  std::size_t left = 0, top = 0, kept_width = 0, kept_height = 0;
};

// Where a picture of from_width x from_height goes for `target`, whose
// width is not 0.
Framing frame(std::size_t from_width, std::size_t from_height,
              const ScaleTarget& target);

// Fails, before allocating, when the result would have more than
// kMaxPixels pixels; `name` is the picture's, for the message. A picture
// already `width` wide is left as it is.
base::Status scale_to_width(Picture& picture, std::size_t width,
                            const std::string& name);

}  // namespace indexing

// A decoded picture, as the readers give it: 8-bit sRGB pixels, or, for an
// indexed PNG, a GIF, a palette TIFF or a BMP of 1 to 8 bits, its palette
// and one index a pixel. Transparency is already composited over black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "base/status.h"

namespace indexing {

using base::Rgb;

struct Picture {
  std::size_t width = 0, height = 0;
  // Empty when `indices` holds the pixels; else three bytes a pixel, row
  // by row, each left to right.
  std::vector<std::uint8_t> rgb;
  std::vector<Rgb> palette;           // at most 256 colors
  std::vector<std::uint8_t> indices;  // into `palette`, one a pixel
  // Lines for standard error, each ending in a newline, about how the
  // picture was read: an embedded profile that could not be used.
  std::vector<std::string> warnings;
  bool indexed() const { return !palette.empty(); }
};

// A picture's colors as palette indices, one byte a pixel: what the
// quantizer and the diffusion make of a Picture.
struct IndexedColors {
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> indices;  // one per pixel
};

// The most pixels sepindex takes: 16384 x 16384, whose RGB pixels, index
// bytes and color table fit in about 1 GiB. A header that claims more is
// refused before anything is allocated for it.
inline constexpr std::size_t kMaxPixels = std::size_t{1} << 28;

// Refuses a picture of more than kMaxPixels pixels; `name` is the
// picture's, for the message.
base::Status check_pixel_count(const std::string& name, std::uint64_t width,
                               std::uint64_t height);

// The index of the first black in `palette`, or of black added at its end;
// false when the palette is full without black.
bool find_or_add_black(std::vector<Rgb>& palette, std::uint8_t& index);

// An indexed picture's pixels as RGB; it is indexed no more.
void expand_to_rgb(Picture& picture);

// Each row cropped, or padded on the right with black, to `width` pixels.
// An indexed picture pads with its first black color, or with black added
// to its palette, or, when the palette is full without black, becomes RGB.
// Fails, before allocating, when the result would have more than
// kMaxPixels pixels; `name` is the picture's, for the message.
base::Status fit_width(Picture& picture, std::size_t width,
                       const std::string& name);

}  // namespace indexing

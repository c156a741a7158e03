/*
 * Changes the width and the pixel form of a decoded Picture, and limits its size. fit_width ties
 * the rest together: it checks the new size, finds a black to pad with, falls back to
 * expand_to_rgb when the palette has no room for one, and has rewidth copy the rows.
 */
#include "picture/picture.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "picture/failure.h"

namespace indexing {

namespace {

// Rows of `bytes_per_pixel` bytes, `from` pixels wide, made `to` wide; new
// pixels get `fill`.
std::vector<std::uint8_t> rewidth(const std::vector<std::uint8_t>& pixels,
                                  std::size_t rows, std::size_t from,
                                  std::size_t to, std::size_t bytes_per_pixel,
                                  std::uint8_t fill) {
  std::vector<std::uint8_t> result(rows * to * bytes_per_pixel, fill);
  // The part of a row that both widths share; going from 3 to 5 pixels, the last two keep the
  // fill.
  const std::size_t kept = std::min(from, to) * bytes_per_pixel;
  for (std::size_t y = 0; y < rows; ++y) {
    std::copy_n(pixels.begin() + y * from * bytes_per_pixel, kept,
                result.begin() + y * to * bytes_per_pixel);
  }
  return result;
}

}  // namespace

bool find_or_add_black(std::vector<Rgb>& palette, std::uint8_t& index) {
  const auto black = std::find(palette.begin(), palette.end(), Rgb{0, 0, 0});
  if (black != palette.end()) {
    index = static_cast<std::uint8_t>(black - palette.begin());
    return true;
  }
  // A one-byte index reaches no further than entry 255.
  if (palette.size() == 256) return false;
  palette.push_back({0, 0, 0});
  index = static_cast<std::uint8_t>(palette.size() - 1);
  return true;
}

void expand_to_rgb(Picture& picture) {
  assert(picture.indexed());
  picture.rgb.resize(picture.indices.size() * 3);
  for (std::size_t i = 0; i < picture.indices.size(); ++i) {
    const Rgb c = picture.palette[picture.indices[i]];
    picture.rgb[3 * i] = c.r;
    picture.rgb[3 * i + 1] = c.g;
    picture.rgb[3 * i + 2] = c.b;
  }
  // An empty palette is what makes indexed() false, so it has to go along with the indices.
  picture.palette.clear();
  picture.indices = {};
}

base::Status fit_width(Picture& picture, std::size_t width,
                       const std::string& name) {
  // Comes before any change, so a refused picture stays as it was.
  if (base::Status s = check_pixel_count(name, width, picture.height);
      !s.is_ok()) {
    return s;
  }
  if (width == picture.width) return base::Status::ok();
  std::uint8_t black = 0;
  // Only widening needs black; cropping leaves the palette alone.
  if (picture.indexed() && width > picture.width &&
      !find_or_add_black(picture.palette, black)) {
    expand_to_rgb(picture);
  }
  // Asked afresh, because expand_to_rgb may just have turned the picture into RGB.
  if (picture.indexed()) {
    picture.indices = rewidth(picture.indices, picture.height, picture.width,
                              width, 1, black);
  } else {
    picture.rgb =
        rewidth(picture.rgb, picture.height, picture.width, width, 3, 0);
  }
  picture.width = width;
  return base::Status::ok();
}

base::Status check_pixel_count(const std::string& name, std::uint64_t width,
                               std::uint64_t height) {
  // Divides because width * height could overflow 64 bits; a width of 0 is let through before the
  // division. For width 16384 the quotient is 16384, so height 16384 passes and 16385 is refused.
  if (width != 0 && height > kMaxPixels / width) {
    return picture_failure(
        name, std::to_string(width) + " x " + std::to_string(height) +
                  " pixels, more than sepindex takes (at most " +
                  std::to_string(kMaxPixels) + ")");
  }
  return base::Status::ok();
}

}  // namespace indexing

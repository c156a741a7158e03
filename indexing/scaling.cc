/*
 * Resizes a decoded picture to a new width with its proportions kept: its rows go top to bottom,
 * as RGB, through a RowScaler, whose picture then replaces the original.
 */
#include "indexing/scaling.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "row_scaler.h"

namespace indexing {

std::size_t scaled_height(std::size_t from_width, std::size_t from_height,
                          std::size_t width) {
  assert(from_width > 0 && width > 0);
  // Rounded half up, in whole numbers: height * width / from_width.
  const std::uint64_t twice = 2 * std::uint64_t{from_height} * width;
  // A 3 x 2 picture scaled to width 4 gives (16 + 3) / 6 = 3 rows; a 1000 x 1 one scaled to width
  // 10 gives 1020 / 2000 = 0, raised to one.
  return std::max<std::size_t>(
      1, static_cast<std::size_t>((twice + from_width) /
                                  (2 * std::uint64_t{from_width})));
}

base::Status scale_to_width(Picture& picture, std::size_t width,
                            const std::string& name) {
  assert(picture.width > 0 && picture.height > 0 && width > 0);
  if (width == picture.width) return base::Status::ok();
  const std::size_t height =
      scaled_height(picture.width, picture.height, width);
  // Checked before the scaler exists, so a refused size leaves `picture` as it was.
  if (base::Status s = check_pixel_count(name, width, height); !s.is_ok()) {
    return s;
  }
  RowScaler scaler(picture.width, picture.height, width, height);
  const std::size_t row_bytes = 3 * picture.width;
  // Used for indexed pictures only, whose palette colors are written out here; RGB rows are passed
  // in place.
  std::vector<std::uint8_t> row(picture.indexed() ? row_bytes : 0);
  for (std::size_t y = 0; y < picture.height; ++y) {
    if (!picture.indexed()) {
      scaler.take_row(&picture.rgb[y * row_bytes]);
      continue;
    }
    for (std::size_t x = 0; x < picture.width; ++x) {
      const Rgb c = picture.palette[picture.indices[y * picture.width + x]];
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
    scaler.take_row(row.data());
  }
  picture = scaler.take_picture();
  return base::Status::ok();
}

}  // namespace indexing

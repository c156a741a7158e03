// A row of sepview's picture as the plane reader gives it and both writers
// take it: each plane's bits of the row, from the row's first pixel on, as
// the planes hold them (pixel i is bit 7 - i % 8 of byte i / 8). Each plane
// has (width + 7) / 8 bytes; the bits after the row's last pixel are not
// part of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace view {

struct PlaneRow {
  std::array<const std::uint8_t*, 3> planes;  // red, green, blue
  std::size_t width;
};

}  // namespace view

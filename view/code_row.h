// A row of sepview's picture as the plane reader gives it and both writers
// take it: pixel i's color code (1 blue, 2 red, 4 green, as the converters'
// ColorCode) in nibble i, two pixels a byte, the first in the high nibble,
// which is a 4-bit PNG row of a palette in code order. An odd width's last
// low nibble is 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "separation/color_code.h"

namespace view {

// Every code three bits can hold.
inline constexpr std::size_t kCodes = 8;

constexpr std::size_t code_row_bytes(std::size_t width) {
  return (width + 1) / 2;
}

// The code's plane colors at full intensity, added: R, G, B.
constexpr std::array<std::uint8_t, 3> rgb_of(separation::ColorCode code) {
  return {code & separation::kRedBit ? std::uint8_t{255} : std::uint8_t{0},
          code & separation::kGreenBit ? std::uint8_t{255} : std::uint8_t{0},
          code & separation::kBlueBit ? std::uint8_t{255} : std::uint8_t{0}};
}

}  // namespace view

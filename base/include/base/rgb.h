// A color as pictures and palettes store it: 8-bit sRGB channels.
#pragma once

#include <cstdint>

namespace base {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The color as one number, red in the high byte: a key into tables of all
// 2^24 colors.
constexpr std::uint32_t packed(Rgb color) {
  return std::uint32_t{color.r} << 16 | std::uint32_t{color.g} << 8 | color.b;
}

constexpr Rgb unpacked(std::uint32_t key) {
  return {static_cast<std::uint8_t>(key >> 16),
          static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)};
}

}  // namespace base

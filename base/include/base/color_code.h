// A pixel's color as the planes express it: three bits of one byte, one bit
// per plane. Bits 3 to 7 of a code never count. The converters read codes
// from colormaps; sepmap and sepindex -e choose them.
#pragma once

#include <cstdint>

#include "base/rgb.h"

namespace base {

using ColorCode = std::uint8_t;

inline constexpr ColorCode kBlueBit = 1;
inline constexpr ColorCode kRedBit = 2;
inline constexpr ColorCode kGreenBit = 4;

// The color of `code` on ideal planes: each primary off or full.
constexpr Rgb ideal_color(ColorCode code) {
  const auto full = [code](ColorCode bit) {
    return static_cast<std::uint8_t>((code & bit) != 0 ? 255 : 0);
  };
  return {full(kRedBit), full(kGreenBit), full(kBlueBit)};
}

}  // namespace base

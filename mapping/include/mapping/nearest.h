// Chooses plane colors for palette colors by the color difference CIELAB
// ΔE*ab (mapping/color_difference.h).
//
// A plane color is a ColorCode (blue 1, red 2, green 4) shown at full
// intensity. A dithered pair is two codes alternating in a checkerboard,
// which the eye sees as their average in linear light. Ties go to the
// lowest code, or the lowest pair in (phase-0 code, phase-1 code) order;
// tied candidates are computed from equal inputs, so every machine breaks
// them alike.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mapping/device.h"
#include "mapping/palette.h"

namespace mapping {

// The plain colormap: byte i is the code nearest to color i; indices past
// the palette get code 0.
std::array<std::uint8_t, 256> plain_colormap(const std::vector<Rgb>& colors);

// The dithered colormap: bytes 2i and 2i+1 are the pair whose mix is
// nearest to color i, the smaller code first; indices past the palette get
// codes 0 and 0.
std::array<std::uint8_t, 512> dithered_colormap(const std::vector<Rgb>& colors);

// Both colormaps for a device's colors, each palette color brought into
// the device's range (color/device_range.h) once: a code is the color the
// device shows for it, a pair the mean of its two colors' light.
struct Colormaps {
  std::array<std::uint8_t, 256> plain;
  std::array<std::uint8_t, 512> dithered;
};
Colormaps device_colormaps(const std::vector<Rgb>& colors,
                           const Device& device);

}  // namespace mapping

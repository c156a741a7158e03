// The per-pixel work of a run: turns a run of picture bytes into the bytes
// of the three planes.
//
// It promises exactly the planes of a pixel-by-pixel lookup: pixel i of the
// run goes to bit 7 - i % 8 of byte i / 8 of each plane whose bit is set in
// the pixel's code, and the bits of missing pixels in a last partial byte
// are 0. The run may start anywhere in the picture; only the dither phase
// depends on where.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "separation/colormap.h"

namespace sep {

// Where pack() puts its output: (pixels + 7) / 8 bytes each.
struct PlaneBytes {
  std::uint8_t* red;
  std::uint8_t* blue;
  std::uint8_t* green;
};

class PlanePacker {
 public:
  explicit PlanePacker(const Colormap& colormap);

  // `pixels_before` is how many pixels of the picture precede `pixels`.
  void pack(std::uint64_t pixels_before, std::span<const std::uint8_t> pixels,
            PlaneBytes out) const;

 private:
  // A code spread over three bytes, so that one shift places a pixel's bit
  // in all three planes at once: red in bit 0, blue in bit 8, green in bit
  // 16. Indexed by phase, then color index.
  std::array<std::array<std::uint32_t, 256>, 2> spread_;
};

}  // namespace sep

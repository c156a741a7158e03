// Private to the kernels: the tables a PlanePacker makes of its colormap,
// and each kernel's entry point. Callers use plane_packer.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/planes.h"
#include "separation/color_code.h"
#include "separation/dither_phase.h"
#include "separation/plane_packer.h"

namespace separation {

// The code bit that turns `plane` on.
constexpr ColorCode plane_bit(base::Plane plane) {
  switch (plane) {
    case base::Plane::red:
      return kRedBit;
    case base::Plane::green:
      return kGreenBit;
    case base::Plane::blue:
      return kBlueBit;
  }
  return 0;
}

// One plane's bits for one phase as the AVX2 kernel looks them up: a 256-bit
// set of color indices, stored as 16 rows (by the index's low nibble) of 16
// bits (by its high nibble), split into a low and a high byte table of 16
// entries each, so that one byte shuffle looks up a row half.
struct NibbleTables {
  alignas(16) std::uint8_t low[16];   // bit h: index 16h + row, h < 8
  alignas(16) std::uint8_t high[16];  // bit h: index 16(h + 8) + row
};

struct KernelTables {
  bool dithered;
  // A code spread over the three planes' bytes, red in bits 0-7, green in
  // 8-15, blue in 16-23, already shifted to bit 7 - place of each for a
  // pixel at `place` (0 to 7) in its group of eight, so that a plane byte
  // is the OR of eight lookups. Indexed [phase][place][index].
  std::array<std::array<std::array<std::uint32_t, 256>, 8>, 2> spread;
  // The phase of the pixel that follows k pixels, for k modulo the period;
  // the copy of its start past the end saves a wrap-around.
  std::array<std::uint8_t, kDitherPeriod + 64> phase_after;
  // [phase][index_of(plane)].
  std::array<std::array<NibbleTables, 3>, 2> nibbles;
};

void pack_scalar(const KernelTables& tables, std::uint64_t pixels_before,
                 std::span<const std::uint8_t> pixels, PlaneBytes out);
// Packs a whole number of bytes of pixels from the start, as many as it
// packs fast, and gives how many pixels that is.
std::size_t pack_avx2(const KernelTables& tables, std::uint64_t pixels_before,
                      std::span<const std::uint8_t> pixels, PlaneBytes out);

}  // namespace separation

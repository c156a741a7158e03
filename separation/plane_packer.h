// The per-pixel work of a run: turns a run of picture bytes into the bytes
// of the three planes.
//
// It promises exactly the planes of a pixel-by-pixel lookup: pixel i of the
// run goes to bit 7 - i % 8 of byte i / 8 of each plane whose bit is set in
// the pixel's code, and the bits of missing pixels in a last partial byte
// are 0. The run may start anywhere in the picture; only the dither phase
// depends on where.
//
// Two kernels give the same bytes: a portable scalar one, and an AVX2 one
// that is chosen at run time where the processor has it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "separation/colormap.h"
#include "separation/dither_phase.h"

namespace sep {

// Where pack() puts its output: (pixels + 7) / 8 bytes each.
struct PlaneBytes {
  std::uint8_t* red;
  std::uint8_t* blue;
  std::uint8_t* green;
};

enum class Kernel { scalar, avx2 };

// Whether this build and this processor can run `kernel`.
bool kernel_available(Kernel kernel);
// The fastest kernel available.
Kernel best_kernel();

// The colormap recast as the AVX2 kernel's lookup tables. Each plane's bits
// for one phase form a 256-bit set of color indices, stored as 16 rows (by
// the index's low nibble) of 16 bits (by its high nibble), split into a low
// and a high byte table of 16 entries each: one byte shuffle looks up a
// row half.
struct NibbleTables {
  alignas(16) std::uint8_t low[16];   // bit h: index 16h + row, h < 8
  alignas(16) std::uint8_t high[16];  // bit h: index 16(h + 8) + row
};

class PlanePacker {
 public:
  explicit PlanePacker(const Colormap& colormap, Kernel kernel = best_kernel());

  // `pixels_before` is how many pixels of the picture precede `pixels`.
  void pack(std::uint64_t pixels_before, std::span<const std::uint8_t> pixels,
            PlaneBytes out) const;

  // The tables both kernels read; public for the kernels' own files.
  struct Tables {
    bool dithered;
    // A code spread over the three planes' bytes, red in bits 0-7, blue in
    // 8-15, green in 16-23, already shifted to bit 7 - place of each for a
    // pixel at `place` (0 to 7) in its group of eight, so that a plane byte
    // is the OR of eight lookups. Indexed [phase][place][index].
    std::array<std::array<std::array<std::uint32_t, 256>, 8>, 2> spread;
    // The phase of the pixel that follows k pixels, for k modulo the
    // period; the copy of its start past the end saves a wrap-around.
    std::array<std::uint8_t, kDitherPeriod + 64> phase_after;
    // [phase][plane], planes red, blue, green.
    std::array<std::array<NibbleTables, 3>, 2> nibbles;
  };

 private:
  Kernel kernel_;
  Tables tables_;
};

void pack_scalar(const PlanePacker::Tables& tables, std::uint64_t pixels_before,
                 std::span<const std::uint8_t> pixels, PlaneBytes out);
// Packs a whole number of bytes of pixels from the start, as many as it
// packs fast, and gives how many pixels that is.
std::size_t pack_avx2(const PlanePacker::Tables& tables,
                      std::uint64_t pixels_before,
                      std::span<const std::uint8_t> pixels, PlaneBytes out);

}  // namespace sep

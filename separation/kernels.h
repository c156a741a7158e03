// Private to the kernels: the tables a PlanePacker makes of its colormap,
// the constants the vector kernels share, and each kernel's entry point.
// Callers use plane_packer.h.
//
// A vector kernel packs as many whole plane bytes from the start of a run
// as it packs fast; the scalar kernel packs the rest. A new one needs its
// Kernel (kernel.h, with its name and its test of the processor in
// kernel.cc), its entry point here and its case in plane_packer.cc.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/color_code.h"
#include "base/dither_phase.h"
#include "base/planes.h"
#include "separation/plane_packer.h"

// Whether this build has the NEON kernel: on 64-bit ARM always; on 32-bit
// ARM with a floating-point unit, where GCC compiles the kernel's functions
// alone for NEON (clang's NEON header wants NEON for the whole file) and
// Linux tells whether the processor has it.
#if defined(__aarch64__) ||                                         \
    (defined(__arm__) && defined(__ARM_FP) && defined(__linux__) && \
     defined(__GNUC__) && !defined(__clang__))
#define SEP_NEON_KERNEL 1
#else
#define SEP_NEON_KERNEL 0
#endif

namespace separation {

// The code bit that turns `plane` on.
constexpr base::ColorCode plane_bit(base::Plane plane) {
  switch (plane) {
    case base::Plane::red:
      return base::kRedBit;
    case base::Plane::green:
      return base::kGreenBit;
    case base::Plane::blue:
      return base::kBlueBit;
  }
  return 0;
}

// One plane's bits for one phase as the vector kernels look them up: a
// 256-bit set of color indices, stored as 16 rows (by the index's low
// nibble) of 16 bits (by its high nibble), split into a low and a high byte
// table of 16 entries each, so that one byte shuffle looks up a row half.
struct NibbleTables {
  alignas(16) std::uint8_t low[16];   // bit h: index 16h + row, h < 8
  alignas(16) std::uint8_t high[16];  // bit h: index 16(h + 8) + row
};

// For the scalar kernel: each index's code spread over the three planes,
// red from bit 0, green from bit 16, blue from bit 32, already shifted to
// bit 3 - place for a pixel at `place` (0 to 3) in its half of a plane
// byte, so that a half is the OR of four lookups and a byte the first half
// shifted by 4 ORed with the second. Four places rather than eight keep
// both patterns' tables (16 KiB) in the L1 cache with room for the pixels.
// The gaps let the codes of two plane bytes, the second shifted by 8, share
// one word. Indexed [place][index].
using SpreadTable = std::array<std::array<std::uint64_t, 256>, 4>;

// Where a plane's bits start in a spread code.
constexpr unsigned spread_shift(base::Plane plane) {
  return 16 * static_cast<unsigned>(base::index_of(plane));
}

struct KernelTables {
  bool dithered;
  // [pattern]: the spread codes of a plane byte whose first pixel has phase
  // `pattern` and whose phases alternate from there, as they do within a
  // row of 512. A pixel at place i with phase p therefore finds its code in
  // pattern p ^ (i & 1), at place i % 4. Plain colormaps give the same
  // table twice.
  std::array<SpreadTable, 2> spread;
  // The phase of the pixel that follows k pixels, for k modulo the period;
  // the copy of its start past the end saves a wrap-around.
  std::array<std::uint8_t, base::kDitherPeriod + 64> phase_after;
  // [phase][index_of(plane)].
  std::array<std::array<NibbleTables, 3>, 2> nibbles;
  // For the AVX-512 kernel: each index's phase-0 code in the low nibble and
  // its phase-1 code in the high one (a plain colormap's one code in both),
  alignas(64) std::array<std::uint8_t, 256> codes;
  // and, like phase_after, for the pixel that follows k pixels, the nibble
  // of its phase: 0x0F for phase 0, 0xF0 for phase 1.
  std::array<std::uint8_t, base::kDitherPeriod + 64> phase_nibbles;
};

// Byte shuffles and tables the x86 kernels use in every 16-byte lane.
// Reverses the pixels within each group of eight, so that a byte mask's
// movemask gives plane bytes with the first pixel in the top bit:
alignas(16) inline constexpr std::uint8_t kReverseEights[16] = {
    7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};
// Of 16 pixels, the odd ones, then the even ones, each eight reversed, so
// that unpacking an odd and an even vector byte by byte gives the reversed
// order that movemask needs:
alignas(16) inline constexpr std::uint8_t kSplitOddEven[16] = {
    7, 5, 3, 1, 15, 13, 11, 9, 6, 4, 2, 0, 14, 12, 10, 8};
// The bit within a row half that an index's high nibble picks:
alignas(16) inline constexpr std::uint8_t kBitOfColumn[16] = {
    1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

// Where the vector kernels write: the planes' bytes from `byte` on, by
// index_of(plane).
using PlaneStarts = std::array<std::uint8_t*, 3>;
inline PlaneStarts plane_starts(PlaneBytes out, std::size_t byte) {
  return {out.red.data() + byte, out.green.data() + byte,
          out.blue.data() + byte};
}

void pack_scalar(const KernelTables& tables, std::uint64_t pixels_before,
                 std::span<const std::uint8_t> pixels, PlaneBytes out);

// The vector kernels: each packs a whole number of bytes of pixels from the
// start, as many as it packs fast, and gives how many pixels that is.
std::size_t pack_ssse3(const KernelTables& tables, std::uint64_t pixels_before,
                       std::span<const std::uint8_t> pixels, PlaneBytes out);
std::size_t pack_avx2(const KernelTables& tables, std::uint64_t pixels_before,
                      std::span<const std::uint8_t> pixels, PlaneBytes out);
std::size_t pack_avx512(const KernelTables& tables,
                        std::uint64_t pixels_before,
                        std::span<const std::uint8_t> pixels, PlaneBytes out);
std::size_t pack_neon(const KernelTables& tables, std::uint64_t pixels_before,
                      std::span<const std::uint8_t> pixels, PlaneBytes out);

}  // namespace separation

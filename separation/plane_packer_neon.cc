// The NEON kernel, for ARM: the SSSE3 kernel's method with NEON's table
// lookups, 32 pixels at a time.
//
// Per plane, an index's top bit and low nibble pick a row of the plane's
// 256-bit index set from its two half tables, joined as one table of 32
// rows (NibbleTables), so that every lookup index is in range and the
// lookup's answer for an index out of range is never relied on; the rest
// of the high nibble picks the bit within the row, and a test turns that
// bit into a byte mask. NEON has no movemask: each mask keeps only its
// pixel's bit of the plane byte (the first pixel's on top), and pairwise
// additions sum the bits into plane bytes, the three planes' in the same
// additions. So the pixels are never reversed, and where the odd and the
// even pixels look up different phases, along a dithered row, they are
// loaded apart and never merged again; plain pixels go the same way.
//
// On 64-bit ARM every processor has NEON. On 32-bit ARM only this file's
// functions are compiled for NEON, and they run only where the processor
// reports it (kernel.cc).
#include "kernels.h"

#if SEP_NEON_KERNEL
#include <arm_neon.h>

#include <cstring>

namespace separation {

namespace {

#if defined(__aarch64__)
#define SEP_NEON
#else
#define SEP_NEON __attribute__((target("fpu=neon")))
#endif

// A plane's index set for one phase, as the lookup takes it.
#if defined(__aarch64__)
using RowTable = uint8x16x2_t;

SEP_NEON inline RowTable load_rows(const NibbleTables& tables) {
  return {{vld1q_u8(tables.low), vld1q_u8(tables.high)}};
}

// Row i of the table for each row index i, 0 for an index from 32 on.
SEP_NEON inline uint8x16_t look_up(const RowTable& table, uint8x16_t rows) {
  return vqtbl2q_u8(table, rows);
}

// The sums of neighbouring bytes: a's 8 pairs, then b's.
SEP_NEON inline uint8x16_t add_pairs(uint8x16_t a, uint8x16_t b) {
  return vpaddq_u8(a, b);
}
#else
using RowTable = uint8x8x4_t;

SEP_NEON inline RowTable load_rows(const NibbleTables& tables) {
  return {{vld1_u8(tables.low), vld1_u8(tables.low + 8), vld1_u8(tables.high),
           vld1_u8(tables.high + 8)}};
}

// Row i of the table for each row index i, 0 for an index from 32 on.
SEP_NEON inline uint8x16_t look_up(const RowTable& table, uint8x16_t rows) {
  return vcombine_u8(vtbl4_u8(table, vget_low_u8(rows)),
                     vtbl4_u8(table, vget_high_u8(rows)));
}

// The sums of neighbouring bytes: a's 8 pairs, then b's.
SEP_NEON inline uint8x16_t add_pairs(uint8x16_t a, uint8x16_t b) {
  return vcombine_u8(vpadd_u8(vget_low_u8(a), vget_high_u8(a)),
                     vpadd_u8(vget_low_u8(b), vget_high_u8(b)));
}
#endif

// Each pixel's bit in its plane byte, for 16 pixels in a row, and for
// the even and the odd pixels of 32 loaded apart.
alignas(16) constexpr std::uint8_t kBitOfPixel[16] = {
    128, 64, 32, 16, 8, 4, 2, 1, 128, 64, 32, 16, 8, 4, 2, 1};
alignas(16) constexpr std::uint8_t kBitOfEvenPixel[16] = {
    128, 32, 8, 2, 128, 32, 8, 2, 128, 32, 8, 2, 128, 32, 8, 2};
alignas(16) constexpr std::uint8_t kBitOfOddPixel[16] = {
    64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4, 1};

// Where 16 pixels find their bits: the row of the 32-row table that the
// top bit and the low nibble pick, and the bit within the row that the
// rest of the high nibble picks.
struct Places {
  uint8x16_t row;
  uint8x16_t bit;
};

SEP_NEON inline Places places(uint8x16_t pixels) {
  // The low nibble from the pixel, bit 4 from its top bit, the others 0.
  const uint8x16_t row =
      vbslq_u8(vdupq_n_u8(0x0F), pixels, vshrq_n_u8(pixels, 3));
  const uint8x16_t column = vandq_u8(vshrq_n_u8(pixels, 4), vdupq_n_u8(7));
  return {row, vshlq_u8(vdupq_n_u8(1), vreinterpretq_s8_u8(column))};
}

// 0xFF where a pixel's row has its bit, 0 elsewhere.
SEP_NEON inline uint8x16_t plane_mask(uint8x16_t rows, const Places& places) {
  return vtstq_u8(rows, places.bit);
}

// [phase][index_of(plane)], as KernelTables::nibbles.
using Lookups = RowTable[2][3];

// Stores 4 plane bytes to each plane from a vector per plane whose bytes,
// summed in fours, give the plane bytes.
SEP_NEON inline void store_fours(const uint8x16_t bits[3],
                                 const PlaneStarts& planes) {
  // Red's sums in bytes 0 to 3, green's in 4 to 7, blue's in 8 to 11.
  alignas(16) std::uint8_t sums[16];
  vst1q_u8(sums,
           add_pairs(add_pairs(bits[0], bits[1]), add_pairs(bits[2], bits[2])));
  for (int plane = 0; plane < 3; ++plane) {
    std::memcpy(planes[plane], &sums[4 * plane], 4);
  }
}

// 32 pixels whose odd pixels (from offset 1) all look up `odd` and whose
// even pixels all look up `even`: the phases of the dithered pixels of a
// row, and the one phase of plain pixels.
SEP_NEON inline void pack_32_alternating(const RowTable (&even)[3],
                                         const RowTable (&odd)[3],
                                         const std::uint8_t* pixels,
                                         const PlaneStarts& planes) {
  // val[0] holds the pixels at even offsets, val[1] those at odd ones.
  const uint8x16x2_t apart = vld2q_u8(pixels);
  const Places even_places = places(apart.val[0]);
  const Places odd_places = places(apart.val[1]);
  const uint8x16_t even_bits = vld1q_u8(kBitOfEvenPixel);
  const uint8x16_t odd_bits = vld1q_u8(kBitOfOddPixel);
  uint8x16_t bits[3];
  for (int plane = 0; plane < 3; ++plane) {
    const uint8x16_t even_mask =
        plane_mask(look_up(even[plane], even_places.row), even_places);
    const uint8x16_t odd_mask =
        plane_mask(look_up(odd[plane], odd_places.row), odd_places);
    bits[plane] =
        vorrq_u8(vandq_u8(even_mask, even_bits), vandq_u8(odd_mask, odd_bits));
  }
  store_fours(bits, planes);
}

// 32 dithered pixels, each with the phase its count gives.
SEP_NEON inline void pack_32_mixed(const Lookups& lookup,
                                   const KernelTables& tables,
                                   std::uint64_t pixels_before,
                                   const std::uint8_t* pixels,
                                   const PlaneStarts& planes) {
  const std::uint8_t* phases =
      &tables.phase_after[pixels_before % base::kDitherPeriod];
  const uint8x16_t pixel_bits = vld1q_u8(kBitOfPixel);
  // Each plane's bits of the first 16 pixels and of the second, summed in
  // pairs: then summed in fours they give the plane bytes in order.
  uint8x16_t halves[2][3];
  for (int half = 0; half < 2; ++half) {
    const Places at = places(vld1q_u8(pixels + 16 * half));
    const uint8x16_t phase = vld1q_u8(phases + 16 * half);
    const uint8x16_t phase_one = vtstq_u8(phase, phase);
    for (int plane = 0; plane < 3; ++plane) {
      const uint8x16_t rows =
          vbslq_u8(phase_one, look_up(lookup[1][plane], at.row),
                   look_up(lookup[0][plane], at.row));
      halves[half][plane] = vandq_u8(plane_mask(rows, at), pixel_bits);
    }
  }
  uint8x16_t bits[3];
  for (int plane = 0; plane < 3; ++plane) {
    bits[plane] = add_pairs(halves[0][plane], halves[1][plane]);
  }
  store_fours(bits, planes);
}

SEP_NEON void load_lookups(const KernelTables& tables, Lookups& lookup) {
  for (int phase = 0; phase < 2; ++phase) {
    for (int plane = 0; plane < 3; ++plane) {
      lookup[phase][plane] = load_rows(tables.nibbles[phase][plane]);
    }
  }
}

// Every whole 32 pixels from the start of the run.
SEP_NEON std::size_t pack_units(const KernelTables& tables,
                                std::uint64_t pixels_before,
                                std::span<const std::uint8_t> pixels,
                                PlaneBytes out) {
  Lookups lookup;
  load_lookups(tables, lookup);
  const std::size_t units = pixels.size() / 32;
  for (std::size_t unit = 0; unit < units; ++unit) {
    const std::uint64_t before = pixels_before + 32 * unit;
    const std::uint8_t* in = &pixels[32 * unit];
    const PlaneStarts planes = plane_starts(out, 4 * unit);
    if (!tables.dithered) {
      pack_32_alternating(lookup[0], lookup[0], in, planes);
    } else if (base::pixels_left_in_row(before) >= 32) {
      // The pixel at offset 1 has count before + 2.
      const base::DitherPhase odd_phase = base::dither_phase(before + 2);
      pack_32_alternating(lookup[odd_phase ^ 1], lookup[odd_phase], in, planes);
    } else {
      pack_32_mixed(lookup, tables, before, in, planes);
    }
  }
  return 32 * units;
}

}  // namespace

std::size_t pack_neon(const KernelTables& tables, std::uint64_t pixels_before,
                      std::span<const std::uint8_t> pixels, PlaneBytes out) {
  return pack_units(tables, pixels_before, pixels, out);
}

}  // namespace separation

#else

namespace separation {

// Never chosen: kernel_available() says no NEON on this build.
std::size_t pack_neon(const KernelTables&, std::uint64_t,
                      std::span<const std::uint8_t>, PlaneBytes) {
  return 0;
}

}  // namespace separation

#endif

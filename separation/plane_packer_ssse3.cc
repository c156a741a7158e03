// The SSSE3 kernel, for x86-64 processors without AVX2: the AVX2 kernel's
// method at 128 bits, 16 pixels at a time (32 for dithered pictures).
//
// Pixels are first reversed within each group of eight (kReverseEights).
// Then, per plane, the index's low nibble picks a row of the plane's
// 256-bit index set (its top bit picks the low or high half table), the
// high nibble picks the bit within the row, and a compare turns that bit
// into a byte mask. SSSE3 has no byte blend, so a mixed-phase vector
// blends with masks. Only this file is compiled for SSSE3, function by
// function, and it runs only where the processor has SSSE3.
#include "kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <cstring>

namespace separation {

namespace {

#define SEP_SSSE3 __attribute__((target("ssse3")))

SEP_SSSE3 inline __m128i load(const std::uint8_t* table) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table));
}

SEP_SSSE3 inline __m128i load_unaligned(const std::uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

struct PlaneLookup {
  __m128i low, high;
};

// For each of 16 pixels, the row of the plane's index set that its low
// nibble picks (from the half table its top bit picks).
SEP_SSSE3 inline __m128i row_bits(PlaneLookup lookup, __m128i pixels,
                                  __m128i pixels_flipped) {
  // A shuffle index with its top bit set gives 0, so each half table
  // answers only for its own half of the indices.
  return _mm_or_si128(_mm_shuffle_epi8(lookup.low, pixels),
                      _mm_shuffle_epi8(lookup.high, pixels_flipped));
}

struct Constants {
  __m128i reverse_eights;
  __m128i bit_of_column;
  __m128i low_nibble;
  __m128i top_bit;
};

SEP_SSSE3 inline Constants constants() {
  return {
      load(kReverseEights),
      load(kBitOfColumn),
      _mm_set1_epi8(0x0F),
      _mm_set1_epi8(-128),
  };
}

// The table of the bit within a row, for each pixel's high nibble.
SEP_SSSE3 inline __m128i column_bits(const Constants& c, __m128i pixels) {
  return _mm_shuffle_epi8(
      c.bit_of_column, _mm_and_si128(_mm_srli_epi16(pixels, 4), c.low_nibble));
}

// 0xFF where a pixel's row has the bit its high nibble picks, 0 elsewhere.
SEP_SSSE3 inline __m128i plane_mask(__m128i rows, __m128i column_bit) {
  return _mm_cmpeq_epi8(_mm_and_si128(rows, column_bit), column_bit);
}

SEP_SSSE3 inline void store_mask(__m128i mask, std::uint8_t* out) {
  const std::uint16_t bits =
      static_cast<std::uint16_t>(_mm_movemask_epi8(mask));
  std::memcpy(out, &bits, sizeof bits);
}

// [phase][index_of(plane)], as KernelTables::nibbles.
using Lookups = PlaneLookup[2][3];

// 16 pixels, each with the phase its count gives.
template <bool kDithered>
SEP_SSSE3 inline void pack_16(const Constants& c, const Lookups& lookup,
                              const KernelTables& tables,
                              std::uint64_t pixels_before,
                              const std::uint8_t* pixels,
                              const PlaneStarts& planes) {
  const __m128i x = _mm_shuffle_epi8(load_unaligned(pixels), c.reverse_eights);
  const __m128i x_flipped = _mm_xor_si128(x, c.top_bit);
  const __m128i column_bit = column_bits(c, x);
  __m128i phase_one = _mm_setzero_si128();
  if constexpr (kDithered) {
    phase_one = _mm_sub_epi8(
        _mm_setzero_si128(),
        _mm_shuffle_epi8(
            load_unaligned(
                &tables.phase_after[pixels_before % base::kDitherPeriod]),
            c.reverse_eights));
  }
  for (int plane = 0; plane < 3; ++plane) {
    __m128i rows = row_bits(lookup[0][plane], x, x_flipped);
    if constexpr (kDithered) {
      rows = _mm_or_si128(
          _mm_andnot_si128(phase_one, rows),
          _mm_and_si128(phase_one, row_bits(lookup[1][plane], x, x_flipped)));
    }
    store_mask(plane_mask(rows, column_bit), planes[plane]);
  }
}

// 32 dithered pixels whose counts all have the same bit 9, so that every
// other pixel has the same phase. The odd and the even pixels are split
// into a vector each, looked up with one phase's tables, and merged again.
SEP_SSSE3 inline void pack_32_alternating(const Constants& c,
                                          const Lookups& lookup,
                                          base::DitherPhase odd_phase,
                                          const std::uint8_t* pixels,
                                          const PlaneStarts& planes) {
  const __m128i split = load(kSplitOddEven);
  const __m128i a = _mm_shuffle_epi8(load_unaligned(pixels), split);
  const __m128i b = _mm_shuffle_epi8(load_unaligned(pixels + 16), split);
  const __m128i odd = _mm_unpacklo_epi64(a, b);
  const __m128i even = _mm_unpackhi_epi64(a, b);
  const __m128i odd_flipped = _mm_xor_si128(odd, c.top_bit);
  const __m128i even_flipped = _mm_xor_si128(even, c.top_bit);
  const __m128i odd_column = column_bits(c, odd);
  const __m128i even_column = column_bits(c, even);
  for (int plane = 0; plane < 3; ++plane) {
    const __m128i odd_mask = plane_mask(
        row_bits(lookup[odd_phase][plane], odd, odd_flipped), odd_column);
    const __m128i even_mask =
        plane_mask(row_bits(lookup[odd_phase ^ 1][plane], even, even_flipped),
                   even_column);
    store_mask(_mm_unpacklo_epi8(odd_mask, even_mask), planes[plane]);
    store_mask(_mm_unpackhi_epi8(odd_mask, even_mask), planes[plane] + 2);
  }
}

// What every block needs in registers: the shuffle constants and the
// colormap's tables.
struct Registers {
  Constants c;
  Lookups lookup;
};

SEP_SSSE3 void load_registers(const KernelTables& tables, Registers& r) {
  r.c = constants();
  for (int phase = 0; phase < 2; ++phase) {
    for (int plane = 0; plane < 3; ++plane) {
      r.lookup[phase][plane] = {load(tables.nibbles[phase][plane].low),
                                load(tables.nibbles[phase][plane].high)};
    }
  }
}

SEP_SSSE3 std::size_t pack_plain(const KernelTables& tables,
                                 std::span<const std::uint8_t> pixels,
                                 PlaneBytes out) {
  Registers r;
  load_registers(tables, r);
  const std::size_t blocks = pixels.size() / 16;
  for (std::size_t block = 0; block < blocks; ++block) {
    const PlaneStarts planes = plane_starts(out, 2 * block);
    pack_16<false>(r.c, r.lookup, tables, 0, &pixels[16 * block], planes);
  }
  return 16 * blocks;
}

SEP_SSSE3 std::size_t pack_dithered(const KernelTables& tables,
                                    std::uint64_t pixels_before,
                                    std::span<const std::uint8_t> pixels,
                                    PlaneBytes out) {
  Registers r;
  load_registers(tables, r);
  const std::size_t units = pixels.size() / 32;
  for (std::size_t unit = 0; unit < units; ++unit) {
    const std::uint64_t before = pixels_before + 32 * unit;
    const std::uint8_t* in = &pixels[32 * unit];
    const PlaneStarts planes = plane_starts(out, 4 * unit);
    if (base::pixels_left_in_row(before) >= 32) {
      // The pixel at offset 1 has count before + 2.
      pack_32_alternating(r.c, r.lookup, base::dither_phase(before + 2), in,
                          planes);
    } else {
      const PlaneStarts second = plane_starts(out, 4 * unit + 2);
      pack_16<true>(r.c, r.lookup, tables, before, in, planes);
      pack_16<true>(r.c, r.lookup, tables, before + 16, in + 16, second);
    }
  }
  return 32 * units;
}

}  // namespace

std::size_t pack_ssse3(const KernelTables& tables, std::uint64_t pixels_before,
                       std::span<const std::uint8_t> pixels, PlaneBytes out) {
  return tables.dithered ? pack_dithered(tables, pixels_before, pixels, out)
                         : pack_plain(tables, pixels, out);
}

}  // namespace separation

#else

namespace separation {

// Never chosen: kernel_available() says no SSSE3 on this build.
std::size_t pack_ssse3(const KernelTables&, std::uint64_t,
                       std::span<const std::uint8_t>, PlaneBytes) {
  return 0;
}

}  // namespace separation

#endif

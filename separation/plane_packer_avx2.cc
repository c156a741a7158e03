// The AVX2 kernel: 32 pixels at a time (64 for dithered pictures), with
// byte shuffles as 16-entry lookup tables.
//
// Pixels are first reversed within each group of eight (kReverseEights).
// Then, per plane, the index's low nibble picks a row of the plane's
// 256-bit index set (its top bit picks the low or high half table), the
// high nibble picks the bit within the row, and a compare turns that bit
// into a byte mask. Only this file is compiled for AVX2, function by
// function, and it runs only where the processor has AVX2.
#include "kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <cstring>

namespace separation {

namespace {

#define SEP_AVX2 __attribute__((target("avx2")))

SEP_AVX2 inline __m256i broadcast(const std::uint8_t* table) {
  return _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

struct PlaneLookup {
  __m256i low, high;
};

// For each of 32 pixels, the row of the plane's index set that its low
// nibble picks (from the half table its top bit picks).
SEP_AVX2 inline __m256i row_bits(PlaneLookup lookup, __m256i pixels,
                                 __m256i pixels_flipped) {
  // A shuffle index with its top bit set gives 0, so each half table
  // answers only for its own half of the indices.
  return _mm256_or_si256(_mm256_shuffle_epi8(lookup.low, pixels),
                         _mm256_shuffle_epi8(lookup.high, pixels_flipped));
}

struct Constants {
  __m256i reverse_eights;
  __m256i bit_of_column;
  __m256i low_nibble;
  __m256i top_bit;
};

SEP_AVX2 inline Constants constants() {
  return {
      broadcast(kReverseEights),
      broadcast(kBitOfColumn),
      _mm256_set1_epi8(0x0F),
      _mm256_set1_epi8(-128),
  };
}

// The table of the bit within a row, for each pixel's high nibble.
SEP_AVX2 inline __m256i column_bits(const Constants& c, __m256i pixels) {
  return _mm256_shuffle_epi8(
      c.bit_of_column,
      _mm256_and_si256(_mm256_srli_epi16(pixels, 4), c.low_nibble));
}

// 0xFF where a pixel's row has the bit its high nibble picks, 0 elsewhere.
SEP_AVX2 inline __m256i plane_mask(__m256i rows, __m256i column_bit) {
  return _mm256_cmpeq_epi8(_mm256_and_si256(rows, column_bit), column_bit);
}

SEP_AVX2 inline void store_mask(__m256i mask, std::uint8_t* out) {
  const std::uint32_t bits =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(mask));
  std::memcpy(out, &bits, sizeof bits);
}

// [phase][index_of(plane)], as KernelTables::nibbles.
using Lookups = PlaneLookup[2][3];

// 32 pixels, each with the phase its count gives.
template <bool kDithered>
SEP_AVX2 inline void pack_32(const Constants& c, const Lookups& lookup,
                             const KernelTables& tables,
                             std::uint64_t pixels_before,
                             const std::uint8_t* pixels,
                             const PlaneStarts& planes) {
  const __m256i x = _mm256_shuffle_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels)),
      c.reverse_eights);
  const __m256i x_flipped = _mm256_xor_si256(x, c.top_bit);
  const __m256i column_bit = column_bits(c, x);
  __m256i phase_one = _mm256_setzero_si256();
  if constexpr (kDithered) {
    const std::uint8_t* phase =
        &tables.phase_after[pixels_before % base::kDitherPeriod];
    phase_one = _mm256_sub_epi8(
        _mm256_setzero_si256(),
        _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(phase)),
            c.reverse_eights));
  }
  for (int plane = 0; plane < 3; ++plane) {
    __m256i rows = row_bits(lookup[0][plane], x, x_flipped);
    if constexpr (kDithered) {
      rows = _mm256_blendv_epi8(rows, row_bits(lookup[1][plane], x, x_flipped),
                                phase_one);
    }
    store_mask(plane_mask(rows, column_bit), planes[plane]);
  }
}

// 64 dithered pixels whose counts all have the same bit 9, so that every
// other pixel has the same phase. The odd and the even pixels are split
// into a vector each, looked up with one phase's tables, and merged again.
SEP_AVX2 inline void pack_64_alternating(const Constants& c,
                                         const Lookups& lookup,
                                         base::DitherPhase odd_phase,
                                         const std::uint8_t* pixels,
                                         const PlaneStarts& planes) {
  const __m256i split = broadcast(kSplitOddEven);
  const __m256i a = _mm256_shuffle_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels)), split);
  const __m256i b = _mm256_shuffle_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 32)), split);
  const __m256i odd = _mm256_unpacklo_epi64(a, b);
  const __m256i even = _mm256_unpackhi_epi64(a, b);
  const __m256i odd_flipped = _mm256_xor_si256(odd, c.top_bit);
  const __m256i even_flipped = _mm256_xor_si256(even, c.top_bit);
  const __m256i odd_column = column_bits(c, odd);
  const __m256i even_column = column_bits(c, even);
  for (int plane = 0; plane < 3; ++plane) {
    const __m256i odd_mask = plane_mask(
        row_bits(lookup[odd_phase][plane], odd, odd_flipped), odd_column);
    const __m256i even_mask =
        plane_mask(row_bits(lookup[odd_phase ^ 1][plane], even, even_flipped),
                   even_column);
    store_mask(_mm256_unpacklo_epi8(odd_mask, even_mask), planes[plane]);
    store_mask(_mm256_unpackhi_epi8(odd_mask, even_mask), planes[plane] + 4);
  }
}

// What every block needs in registers: the shuffle constants and the
// colormap's tables.
struct Registers {
  Constants c;
  Lookups lookup;
};

SEP_AVX2 void load_registers(const KernelTables& tables, Registers& r) {
  r.c = constants();
  for (int phase = 0; phase < 2; ++phase) {
    for (int plane = 0; plane < 3; ++plane) {
      r.lookup[phase][plane] = {broadcast(tables.nibbles[phase][plane].low),
                                broadcast(tables.nibbles[phase][plane].high)};
    }
  }
}

SEP_AVX2 std::size_t pack_plain(const KernelTables& tables,
                                std::span<const std::uint8_t> pixels,
                                PlaneBytes out) {
  Registers r;
  load_registers(tables, r);
  const std::size_t blocks = pixels.size() / 32;
  for (std::size_t block = 0; block < blocks; ++block) {
    const PlaneStarts planes = plane_starts(out, 4 * block);
    pack_32<false>(r.c, r.lookup, tables, 0, &pixels[32 * block], planes);
  }
  return 32 * blocks;
}

SEP_AVX2 std::size_t pack_dithered(const KernelTables& tables,
                                   std::uint64_t pixels_before,
                                   std::span<const std::uint8_t> pixels,
                                   PlaneBytes out) {
  Registers r;
  load_registers(tables, r);
  const std::size_t units = pixels.size() / 64;
  for (std::size_t unit = 0; unit < units; ++unit) {
    const std::uint64_t before = pixels_before + 64 * unit;
    const std::uint8_t* in = &pixels[64 * unit];
    const PlaneStarts planes = plane_starts(out, 8 * unit);
    if (base::pixels_left_in_row(before) >= 64) {
      // The pixel at offset 1 has count before + 2.
      pack_64_alternating(r.c, r.lookup, base::dither_phase(before + 2), in,
                          planes);
    } else {
      const PlaneStarts second = plane_starts(out, 8 * unit + 4);
      pack_32<true>(r.c, r.lookup, tables, before, in, planes);
      pack_32<true>(r.c, r.lookup, tables, before + 32, in + 32, second);
    }
  }
  return 64 * units;
}

}  // namespace

std::size_t pack_avx2(const KernelTables& tables, std::uint64_t pixels_before,
                      std::span<const std::uint8_t> pixels, PlaneBytes out) {
  return tables.dithered ? pack_dithered(tables, pixels_before, pixels, out)
                         : pack_plain(tables, pixels, out);
}

}  // namespace separation

#else

namespace separation {

// Never chosen: kernel_available() says no AVX2 on this build.
std::size_t pack_avx2(const KernelTables&, std::uint64_t,
                      std::span<const std::uint8_t>, PlaneBytes) {
  return 0;
}

}  // namespace separation

#endif

// The AVX2 kernel: 32 pixels at a time, with byte shuffles as 16-entry
// lookup tables.
//
// Pixels are first reversed within each group of eight, so that a byte
// mask's movemask gives plane bytes with the first pixel in the top bit.
// Then, per plane, the index's low nibble picks a row of the plane's
// 256-bit index set (its top bit picks the low or high half table), the
// high nibble picks the bit within the row, and a compare turns that bit
// into a byte mask. Only this file is compiled for AVX2, function by
// function, and it runs only where the processor has AVX2.
#include "separation/plane_packer.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <cstring>

namespace sep {

namespace {

#define SEP_AVX2 __attribute__((target("avx2")))

SEP_AVX2 inline __m256i broadcast(const std::uint8_t* table) {
  return _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

struct PlaneLookup {
  __m256i low, high;
};

// The plane bits of 32 pixels as 0xFF or 0 bytes: row half by nibble,
// then the high nibble's bit in that row.
SEP_AVX2 inline __m256i row_bits(PlaneLookup lookup, __m256i pixels,
                                 __m256i pixels_flipped) {
  // A shuffle index with its top bit set gives 0, so each half table
  // answers only for its own half of the indices.
  return _mm256_or_si256(_mm256_shuffle_epi8(lookup.low, pixels),
                         _mm256_shuffle_epi8(lookup.high, pixels_flipped));
}

SEP_AVX2 inline void store_plane(__m256i rows, __m256i column_bit,
                                 std::uint8_t* out) {
  const __m256i set =
      _mm256_cmpeq_epi8(_mm256_and_si256(rows, column_bit), column_bit);
  const std::uint32_t bits =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(set));
  std::memcpy(out, &bits, sizeof bits);
}

template <bool kDithered>
SEP_AVX2 std::size_t pack_blocks(const PlanePacker::Tables& tables,
                                 std::uint64_t pixels_before,
                                 const std::uint8_t* pixels, std::size_t blocks,
                                 PlaneBytes out) {
  const __m256i reverse_eights =
      _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7,
                       6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m256i bit_of_column = _mm256_setr_epi8(
      1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
      16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i top_bit = _mm256_set1_epi8(-128);

  PlaneLookup lookup[2][3];
  for (int phase = 0; phase < 2; ++phase) {
    for (int plane = 0; plane < 3; ++plane) {
      lookup[phase][plane] = {broadcast(tables.nibbles[phase][plane].low),
                              broadcast(tables.nibbles[phase][plane].high)};
    }
  }
  std::uint8_t* planes[3] = {out.red, out.blue, out.green};

  for (std::size_t block = 0; block < blocks; ++block) {
    const __m256i x = _mm256_shuffle_epi8(
        _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(pixels + 32 * block)),
        reverse_eights);
    const __m256i x_flipped = _mm256_xor_si256(x, top_bit);
    const __m256i column_bit = _mm256_shuffle_epi8(
        bit_of_column, _mm256_and_si256(_mm256_srli_epi16(x, 4), low_nibble));
    __m256i phase_one;
    if constexpr (kDithered) {
      const std::uint8_t* phase =
          &tables.phase_after[(pixels_before + 32 * block) % kDitherPeriod];
      phase_one = _mm256_sub_epi8(
          _mm256_setzero_si256(),
          _mm256_shuffle_epi8(
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(phase)),
              reverse_eights));
    }
    for (int plane = 0; plane < 3; ++plane) {
      __m256i rows = row_bits(lookup[0][plane], x, x_flipped);
      if constexpr (kDithered) {
        rows = _mm256_blendv_epi8(
            rows, row_bits(lookup[1][plane], x, x_flipped), phase_one);
      }
      store_plane(rows, column_bit, planes[plane] + 4 * block);
    }
  }
  return 32 * blocks;
}

}  // namespace

std::size_t pack_avx2(const PlanePacker::Tables& tables,
                      std::uint64_t pixels_before,
                      std::span<const std::uint8_t> pixels, PlaneBytes out) {
  const std::size_t blocks = pixels.size() / 32;
  return tables.dithered
             ? pack_blocks<true>(tables, pixels_before, pixels.data(), blocks,
                                 out)
             : pack_blocks<false>(tables, pixels_before, pixels.data(), blocks,
                                  out);
}

}  // namespace sep

#else

namespace sep {

// Never chosen: kernel_available() says no AVX2 on this build.
std::size_t pack_avx2(const PlanePacker::Tables&, std::uint64_t,
                      std::span<const std::uint8_t>, PlaneBytes) {
  return 0;
}

}  // namespace sep

#endif

// The AVX-512 kernel, for x86-64 processors with AVX-512 VBMI and GFNI:
// 512 pixels at a time, to 64 bytes of each plane.
//
// Each pixel's index looks up its byte of KernelTables::codes with two
// 128-entry byte permutes and a blend on the index's top bit; a dithered
// pixel then keeps the nibble of its phase (KernelTables::phase_nibbles).
// One Galois-field affine transform per 64 pixels takes the eight code
// bytes of each group of eight pixels as its matrix: result byte j is the
// parity of every code ANDed with selector byte j, bit 7 for the first
// pixel, so a selector that is one plane's bit gives that plane's byte of
// the group, already in the planes' bit order. Byte permutes and blends
// then gather each plane's 64 bytes for one store. A run's last bytes go
// through masked loads and stores, which touch nothing past the run. Only
// this file is compiled for these instructions, function by function, and
// it runs only where the processor and the operating system have them.
#include "kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <algorithm>
#include <cassert>

namespace separation {

namespace {

#define SEP_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,gfni")))

// Selector bytes hold a plane's bit in the low nibble for the one code of a
// plain index, in both nibbles for dithered pixels, whose other nibble is
// cleared before.
constexpr std::uint8_t selector(base::Plane plane, bool dithered) {
  const unsigned bit = plane_bit(plane);
  return static_cast<std::uint8_t>(dithered ? bit | bit << 4 : bit);
}

// The affine transform of an even chunk of 64 pixels puts each group's
// plane bytes at bytes 0 to 2 of its 64-bit lane (by index_of(plane)), that
// of an odd chunk at bytes 3 to 5, so that a pair of chunks is one OR.
// This is where a two-vector permute of two such pairs finds the byte of
// plane `plane` for group `group` (0 to 31 of their 32): bit 6 picks the
// pair, the rest the byte.
constexpr std::uint8_t pair_byte(unsigned plane, unsigned group) {
  const unsigned pair = group / 16, chunk = group / 8 % 2, lane = group % 8;
  return static_cast<std::uint8_t>(pair << 6 | (8 * lane + 3 * chunk + plane));
}

struct Registers {
  __m512i codes[4];  // KernelTables::codes, 64 indices each
  __m512i select[2];  // for even and odd chunks
  // Two-vector permutes of a pair of pairs: red then green of their 32
  // groups, green then red, and blue twice.
  __m512i red_green, green_red, blue_blue;
  // A 64-bit permute of two vectors: the high half of the first, then the
  // low half of the second.
  __m512i high_low;
};

SEP_AVX512 inline __m512i bytes_of(const std::uint8_t (&bytes)[64]) {
  return _mm512_loadu_si512(bytes);
}

SEP_AVX512 Registers load_registers(const KernelTables& tables) {
  Registers r;
  for (int i = 0; i < 4; ++i) {
    r.codes[i] = _mm512_loadu_si512(&tables.codes[64 * i]);
  }
  for (int odd = 0; odd < 2; ++odd) {
    alignas(64) std::uint8_t select[64] = {};
    for (unsigned lane = 0; lane < 8; ++lane) {
      for (const base::PlaneFile& plane : base::kPlanesInRgbOrder) {
        select[8 * lane + 3 * odd + base::index_of(plane.plane)] =
            selector(plane.plane, tables.dithered);
      }
    }
    r.select[odd] = bytes_of(select);
  }
  alignas(64) std::uint8_t red_green[64], green_red[64], blue_blue[64];
  const unsigned red = base::index_of(base::Plane::red);
  const unsigned green = base::index_of(base::Plane::green);
  const unsigned blue = base::index_of(base::Plane::blue);
  for (unsigned group = 0; group < 32; ++group) {
    red_green[group] = green_red[32 + group] = pair_byte(red, group);
    green_red[group] = red_green[32 + group] = pair_byte(green, group);
    blue_blue[group] = blue_blue[32 + group] = pair_byte(blue, group);
  }
  r.red_green = bytes_of(red_green);
  r.green_red = bytes_of(green_red);
  r.blue_blue = bytes_of(blue_blue);
  r.high_low = _mm512_setr_epi64(4, 5, 6, 7, 8, 9, 10, 11);
  return r;
}

// The first `count` bits set (count <= 64).
inline __mmask64 first_bits(std::size_t count) {
  assert(count <= 64);
  return count == 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

// For each of the eight chunks of 64 pixels of a block of 512, the nibble
// each pixel's phase keeps, as KernelTables::phase_nibbles gives it. The
// next block's phases are the opposite ones: 512 pixels on, bit 0 of the
// count is the same and bit 9 is not. So a run keeps the first block's,
// and `flip` (all ones or all zeros) says whether a block has them or their
// complement.
struct Phases {
  __m512i nibbles[8];
  __m512i flip;
};

// The plane bytes of the eight groups of a chunk of 64 pixels, placed as
// the chunk's parity says. A chunk of a run's last bytes has only `count`
// of its pixels.
template <bool kDithered, bool kLast>
SEP_AVX512 inline __m512i chunk_bytes(const Registers& r, const Phases& phases,
                                      const std::uint8_t* pixels,
                                      std::size_t count, unsigned chunk) {
  const __m512i x = kLast ? _mm512_maskz_loadu_epi8(first_bits(count), pixels)
                          : _mm512_loadu_si512(pixels);
  // Each permute looks up the low seven bits of an index in 128 entries.
  __m512i codes = _mm512_mask_blend_epi8(
      _mm512_movepi8_mask(x),
      _mm512_permutex2var_epi8(r.codes[0], x, r.codes[1]),
      _mm512_permutex2var_epi8(r.codes[2], x, r.codes[3]));
  if constexpr (kDithered) {
    // codes AND (nibbles XOR flip)
    codes = _mm512_ternarylogic_epi64(codes, phases.nibbles[chunk],
                                      phases.flip, 0x60);
  }
  return _mm512_gf2p8affine_epi64_epi8(r.select[chunk % 2], codes, 0);
}

// 512 pixels, or for a run's last bytes `bytes` * 8 of them, to `bytes` of
// each plane.
template <bool kDithered, bool kLast>
SEP_AVX512 inline void pack_512(const Registers& r, const Phases& phases,
                                const std::uint8_t* pixels, std::size_t bytes,
                                const PlaneStarts& planes) {
  assert(kLast ? bytes < 64 : bytes == 64);
  __m512i pairs[4];
  for (unsigned pair = 0; pair < 4; ++pair) {
    __m512i chunks[2];
    for (unsigned odd = 0; odd < 2; ++odd) {
      const unsigned chunk = 2 * pair + odd;
      const std::size_t first = 64 * chunk;
      const std::size_t count =
          8 * bytes > first ? std::min<std::size_t>(8 * bytes - first, 64) : 0;
      // Past a run's last bytes there are no pixels, and no plane bits.
      chunks[odd] = kLast && count == 0
                        ? _mm512_setzero_si512()
                        : chunk_bytes<kDithered, kLast>(
                              r, phases, pixels + first, count, chunk);
    }
    pairs[pair] = _mm512_or_si512(chunks[0], chunks[1]);
  }
  // Groups 0 to 31 from pairs 0 and 1, 32 to 63 from pairs 2 and 3.
  const __m512i low_red_green =
      _mm512_permutex2var_epi8(pairs[0], r.red_green, pairs[1]);
  const __m512i high_green_red =
      _mm512_permutex2var_epi8(pairs[2], r.green_red, pairs[3]);
  const __m512i low_blue =
      _mm512_permutex2var_epi8(pairs[0], r.blue_blue, pairs[1]);
  const __m512i high_blue =
      _mm512_permutex2var_epi8(pairs[2], r.blue_blue, pairs[3]);
  __m512i plane[3];  // by index_of(plane), as PlaneStarts
  // Each plane's bytes of groups 0 to 31, then those of groups 32 to 63.
  plane[base::index_of(base::Plane::red)] =
      _mm512_mask_blend_epi64(0xF0, low_red_green, high_green_red);
  plane[base::index_of(base::Plane::green)] =
      _mm512_permutex2var_epi64(low_red_green, r.high_low, high_green_red);
  plane[base::index_of(base::Plane::blue)] =
      _mm512_mask_blend_epi64(0xF0, low_blue, high_blue);
  for (int p = 0; p < 3; ++p) {
    if constexpr (kLast) {
      _mm512_mask_storeu_epi8(planes[p], first_bits(bytes), plane[p]);
    } else {
      _mm512_storeu_si512(planes[p], plane[p]);
    }
  }
}

template <bool kDithered>
SEP_AVX512 std::size_t pack(const KernelTables& tables,
                            std::uint64_t pixels_before,
                            std::span<const std::uint8_t> pixels,
                            PlaneBytes out) {
  const Registers r = load_registers(tables);
  Phases phases;
  if constexpr (kDithered) {
    for (unsigned chunk = 0; chunk < 8; ++chunk) {
      phases.nibbles[chunk] = _mm512_loadu_si512(
          &tables.phase_nibbles[(pixels_before + 64 * chunk) %
                                base::kDitherPeriod]);
    }
    phases.flip = _mm512_setzero_si512();
  }
  const std::size_t bytes = pixels.size() / 8;
  std::size_t byte = 0;
  for (; byte + 64 <= bytes; byte += 64) {
    pack_512<kDithered, false>(r, phases, pixels.data() + 8 * byte, 64,
                               plane_starts(out, byte));
    if constexpr (kDithered) {
      phases.flip = _mm512_ternarylogic_epi64(phases.flip, phases.flip,
                                              phases.flip, 0x55);  // NOT
    }
  }
  if (byte < bytes) {
    pack_512<kDithered, true>(r, phases, pixels.data() + 8 * byte,
                              bytes - byte, plane_starts(out, byte));
  }
  return 8 * bytes;
}

}  // namespace

std::size_t pack_avx512(const KernelTables& tables,
                        std::uint64_t pixels_before,
                        std::span<const std::uint8_t> pixels, PlaneBytes out) {
  return tables.dithered ? pack<true>(tables, pixels_before, pixels, out)
                         : pack<false>(tables, pixels_before, pixels, out);
}

}  // namespace separation

#else

namespace separation {

// Never chosen: kernel_available() says no AVX-512 on this build.
std::size_t pack_avx512(const KernelTables&, std::uint64_t,
                        std::span<const std::uint8_t>, PlaneBytes) {
  return 0;
}

}  // namespace separation

#endif

// The few operations on four lanes of float that GCC's vector extensions
// leave to a comparison and a select, where SSE2 has one instruction that
// computes the very same.
#pragma once

#include <cstdint>

#include "dither/error_rows.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace indexing {

// a < b ? a : b, by lane.
inline Lanes lesser(Lanes a, Lanes b) {
#ifdef __SSE2__
  return _mm_min_ps(a, b);
#else
  return a < b ? a : b;
#endif
}

// a > b ? a : b, by lane.
inline Lanes greater(Lanes a, Lanes b) {
#ifdef __SSE2__
  return _mm_max_ps(a, b);
#else
  return a > b ? a : b;
#endif
}

using Mask = std::int32_t __attribute__((vector_size(16)));

// Bit i set where lane i of a comparison's result is true.
inline int lane_bits(Mask m) {
#ifdef __SSE2__
  return _mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(m)));
#else
  return (m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8);
#endif
}

}  // namespace indexing

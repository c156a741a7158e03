// Seeded random bytes for pictures and colormaps: the same seed gives the
// same bytes on every machine, so a failure can be run again.
#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace tests {

using Random = std::mt19937_64;

inline void fill_random(std::span<std::uint8_t> bytes, Random& random) {
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
}

}  // namespace tests

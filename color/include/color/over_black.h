// Transparency composited over black, as every reader gives its pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace indexing {

// c over black with alpha a, both 8-bit, rounded.
inline std::uint8_t over_black(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>((c * a + 127) / 255);
}

// `count` RGBA pixels made RGB over black into `rgb`, which may be `rgba`
// itself.
void composite_over_black(const std::uint8_t* rgba, std::size_t count,
                          std::uint8_t* rgb);

// RGBA pixels made RGB over black, in place.
void composite_over_black(std::vector<std::uint8_t>& rgba);

}  // namespace indexing

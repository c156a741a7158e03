// Transparency composited over black, as every reader gives its pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace indexing {

// The 8-bit c over black with alpha a of 0 to `opaque` (255 for 8-bit
// alpha, 65535 for 16-bit), rounded.
inline std::uint8_t over_black(std::uint8_t c, std::uint32_t a,
                               std::uint32_t opaque = 255) {
  return static_cast<std::uint8_t>((c * a + opaque / 2) / opaque);
}

// `count` RGBA pixels made RGB over black into `rgb`, which may be `rgba`
// itself.
void composite_over_black(const std::uint8_t* rgba, std::size_t count,
                          std::uint8_t* rgb);

// RGBA pixels made RGB over black, in place.
void composite_over_black(std::vector<std::uint8_t>& rgba);

}  // namespace indexing

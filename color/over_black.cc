#include "color/over_black.h"

namespace indexing {

// In place, pixel i moves from 4i to 3i, never ahead of pixels still to
// be read.
void composite_over_black(const std::uint8_t* rgba, std::size_t count,
                          std::uint8_t* rgb) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* in = &rgba[4 * i];
    const std::uint8_t a = in[3];
    const std::uint8_t r = over_black(in[0], a), g = over_black(in[1], a),
                       b = over_black(in[2], a);
    rgb[3 * i] = r;
    rgb[3 * i + 1] = g;
    rgb[3 * i + 2] = b;
  }
}

void composite_over_black(std::vector<std::uint8_t>& rgba) {
  const std::size_t count = rgba.size() / 4;
  composite_over_black(rgba.data(), count, rgba.data());
  rgba.resize(3 * count);
  rgba.shrink_to_fit();
}

}  // namespace indexing

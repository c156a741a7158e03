#include "separation/plane_packer.h"

#include <algorithm>

#include "separation/dither_phase.h"

namespace sep {

namespace {

constexpr std::uint32_t spread_code(ColorCode code) {
  return ((code & kRedBit) ? 0x000001u : 0) |
         ((code & kBlueBit) ? 0x000100u : 0) |
         ((code & kGreenBit) ? 0x010000u : 0);
}

}  // namespace

PlanePacker::PlanePacker(const Colormap& colormap) {
  for (unsigned phase = 0; phase < 2; ++phase) {
    for (unsigned index = 0; index < 256; ++index) {
      spread_[phase][index] =
          spread_code(colormap.lookup(static_cast<std::uint8_t>(index), phase));
    }
  }
}

void PlanePacker::pack(std::uint64_t pixels_before,
                       std::span<const std::uint8_t> pixels,
                       PlaneBytes out) const {
  const std::size_t bytes = (pixels.size() + 7) / 8;
  for (std::size_t byte = 0; byte < bytes; ++byte) {
    const std::size_t first = 8 * byte;
    const std::size_t count = std::min<std::size_t>(8, pixels.size() - first);
    std::uint32_t packed = 0;
    for (std::size_t bit = 0; bit < count; ++bit) {
      const std::uint64_t pixel_count = pixels_before + first + bit + 1;
      packed |= spread_[dither_phase(pixel_count)][pixels[first + bit]]
                << (7 - bit);
    }
    out.red[byte] = static_cast<std::uint8_t>(packed);
    out.blue[byte] = static_cast<std::uint8_t>(packed >> 8);
    out.green[byte] = static_cast<std::uint8_t>(packed >> 16);
  }
}

}  // namespace sep

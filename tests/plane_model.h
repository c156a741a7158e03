// A pixel-at-a-time model of a run's planes, written as plainly as the rules
// read: three accumulators, a bit position from 7 down to 0, a pixel counter
// from 1 for the dither phase. Tests hold the programs and the packer to it.
#pragma once

#include <cstdint>
#include <vector>

namespace tests {

struct ModelPlanes {
  std::vector<std::uint8_t> red, green, blue;
};

// `colormap` is the whole table in file layout (256 or 512 bytes, zeros
// where a file was short); `first_count` is the count of the first pixel.
inline ModelPlanes model_planes(const std::vector<std::uint8_t>& picture,
                                const std::vector<std::uint8_t>& colormap,
                                bool dithered, std::uint64_t first_count = 1) {
  ModelPlanes planes;
  unsigned red = 0, green = 0, blue = 0;
  int bit = 7;
  std::uint64_t count = first_count - 1;
  auto emit = [&] {
    planes.red.push_back(static_cast<std::uint8_t>(red));
    planes.green.push_back(static_cast<std::uint8_t>(green));
    planes.blue.push_back(static_cast<std::uint8_t>(blue));
    red = green = blue = 0;
    bit = 7;
  };
  for (const std::uint8_t index : picture) {
    unsigned code;
    if (dithered) {
      ++count;
      const unsigned phase = (count & 1) ^ ((count & 512) ? 1 : 0);
      code = colormap[2 * index + phase];
    } else {
      code = colormap[index];
    }
    const unsigned mask = 1u << bit;
    if (code & 1) blue |= mask;
    if (code & 2) red |= mask;
    if (code & 4) green |= mask;
    if (bit == 0) {
      emit();
    } else {
      --bit;
    }
  }
  if (bit != 7) emit();
  return planes;
}

}  // namespace tests

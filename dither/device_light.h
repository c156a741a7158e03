// What the diffusion and the refinement both take from a device: the light
// of its eight colors, and the picture's rows as the light wanted of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dither/plane_device.h"

namespace indexing {

// Each code's color as the device shows it, in linear light (r, g, b),
// through float_lab's table of sRGB's curve: the corners are exactly 0
// and 1.
std::array<std::array<float, 3>, 8> device_light(const PlaneDevice& device);

// `count` pixels of sRGB (three bytes each) as the linear light wanted of
// them, three floats a pixel: the device's `wanted`, or the sRGB curve.
void wanted_light(const PlaneDevice& device, const std::uint8_t* rgb,
                  std::size_t count, float* linear);

// The picture's rows as the linear light wanted of them, three floats a
// pixel: the device's `wanted`, or the sRGB curve alone.
class WantedRows {
 public:
  WantedRows(const Picture& picture, const PlaneDevice& device);
  // Row y into `linear`, 3 x width floats.
  void row(std::size_t y, float* linear);

 private:
  const Picture& picture_;
  const PlaneDevice& device_;
  std::vector<std::uint8_t> rgb_;  // an indexed row's colors, for `wanted`
};

}  // namespace indexing

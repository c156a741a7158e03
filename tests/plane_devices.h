// Plane devices made by hand for the diffusion's and the refinement's
// tests: the eight colors of an LED panel (light adds, all but exactly:
// its white is within 2 % of its three primaries' sum) and of a
// reflective LCD (a gray black floor and muted primaries), and a `wanted`
// that brings a picture into a device's range by taking its linear light
// as the device's coordinates, K + r (R - K) + g (G - K) + b (B - K):
// away from the white corner, a color either device can show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "color/float_lab.h"
#include "dither/plane_device.h"

namespace tests {

// The two devices examples/devices/ ships, in code order (black, blue,
// red, magenta, green, cyan, yellow, white).
inline constexpr std::array<base::Rgb, 8> kLedPanel = {{{0, 0, 0},
                                                        {0, 50, 215},
                                                        {250, 28, 22},
                                                        {250, 59, 216},
                                                        {70, 240, 105},
                                                        {70, 244, 234},
                                                        {255, 241, 108},
                                                        {255, 245, 235}}};
inline constexpr std::array<base::Rgb, 8> kReflectiveLcd = {{{40, 42, 45},
                                                             {40, 85, 144},
                                                             {170, 73, 79},
                                                             {166, 103, 156},
                                                             {110, 170, 107},
                                                             {103, 183, 171},
                                                             {190, 178, 124},
                                                             {190, 190, 180}}};

inline indexing::PlaneDevice led_panel() { return {kLedPanel, {}}; }
inline indexing::PlaneDevice reflective_lcd() { return {kReflectiveLcd, {}}; }

// A device's color's light, by code.
inline std::array<float, 3> light(const indexing::PlaneDevice& device,
                                  int code) {
  const base::Rgb c = device.shown[static_cast<std::size_t>(code)];
  return {indexing::linear_light(c.r), indexing::linear_light(c.g),
          indexing::linear_light(c.b)};
}

// The device with a `wanted` of the picture's light as its coordinates.
inline indexing::PlaneDevice with_coordinates(indexing::PlaneDevice device) {
  const std::array<float, 3> k = light(device, 0), r = light(device, 2),
                             g = light(device, 4), b = light(device, 1);
  device.wanted = [=](const std::uint8_t* rgb, std::size_t count,
                      float* linear) {
    for (std::size_t i = 0; i < count; ++i) {
      const float x[3] = {indexing::linear_light(rgb[3 * i]),
                          indexing::linear_light(rgb[3 * i + 1]),
                          indexing::linear_light(rgb[3 * i + 2])};
      for (std::size_t c = 0; c < 3; ++c) {
        linear[3 * i + c] = k[c] + x[0] * (r[c] - k[c]) +
                            x[1] * (g[c] - k[c]) + x[2] * (b[c] - k[c]);
      }
    }
  };
  return device;
}

// The sRGB curve alone, as `wanted`: what an empty one does.
inline indexing::PlaneDevice with_srgb_curve(indexing::PlaneDevice device) {
  device.wanted = [](const std::uint8_t* rgb, std::size_t count,
                     float* linear) {
    for (std::size_t i = 0; i < 3 * count; ++i)
      linear[i] = indexing::linear_light(rgb[i]);
  };
  return device;
}

}  // namespace tests

// What a real plane device can show: its eight colors as measured (sRGB,
// in the order of their codes: black, blue, red, magenta, green, cyan,
// yellow, white), and the picture's colors brought into that range.
//
// The mapping, in linear light: each channel first goes from the picture's
// 0 to 1 onto the device's black K and white W, y = K + (W - K) x, the
// black-point compensation and adaptation to the device's white of ICC
// workflows. A y still outside the convex hull of the eight colors (in
// linear light) is brought in along the straight line in CIELAB (D65) from
// the device's gray of its luminance, on the segment from K to W, toward
// y, to the last point inside: lightness and hue kept, chroma reduced.
//
// Diffusing onto the device's colors needs a color the device can show:
// the error of one it cannot is never paid off and smears into halos.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/rgb.h"

namespace indexing {

using base::Rgb;

// Linear light, 0 to 1 a channel for the colors of sRGB.
struct LinearColor {
  double r, g, b;
};

class DeviceRange {
 public:
  // Nothing when the eight colors span no volume (all on one plane, one
  // line or one point): such a device has no range to bring colors into.
  static std::optional<DeviceRange> make(const std::array<Rgb, 8>& shown);

  // The eight colors' light, in code order.
  const std::array<LinearColor, 8>& light() const { return light_; }

  // Whether `color` is within the hull of the eight (to a rounding's
  // width).
  bool contains(const LinearColor& color) const;

  // The picture's color `x` in linear light, 0 to 1 a channel, as the
  // device is to show it.
  LinearColor bring_in(const LinearColor& x) const;
  LinearColor bring_in(Rgb color) const;

  // `count` pixels of 8-bit sRGB (three bytes a pixel) at `rgb` brought in,
  // as three floats of linear light a pixel at `linear`: exactly
  // bring_in(Rgb), remembered for each color on the calling thread, so
  // that a photograph pays the mapping once a color. Safe to call from
  // several threads at once.
  void bring_in_row(const std::uint8_t* rgb, std::size_t count,
                    float* linear) const;

 private:
  // A face of the hull: the points p inside have normal . p <= offset.
  struct Face {
    std::array<double, 3> normal;
    double offset;
  };

  DeviceRange() = default;
  LinearColor compute(Rgb color) const;

  std::array<LinearColor, 8> light_{};
  std::vector<Face> faces_;      // in linear RGB
  std::vector<Face> xyz_faces_;  // the same faces in CIE XYZ
  std::array<std::array<double, 3>, 256> channel_{};  // [value] K + (W-K) x
  std::uint64_t id_ = 0;  // which range a thread's remembered colors are of
};

}  // namespace indexing

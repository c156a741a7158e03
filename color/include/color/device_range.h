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

  // Cells of the 8-bit sRGB cube, kCellSide a side, that bring_in_row
  // knows as wholly inside the hull or not.
  static constexpr int kCellBits = 5;
  static constexpr std::size_t kCellSide = std::size_t{1} << kCellBits;
  static constexpr std::size_t kCells = kCellSide * kCellSide * kCellSide;

  // `count` pixels of 8-bit sRGB (three bytes a pixel) at `rgb` brought in,
  // as three floats of linear light a pixel at `linear`: exactly
  // bring_in(Rgb). A color in a cell wholly inside the hull is only put
  // onto K and W; any other is remembered on the calling thread, so that
  // a photograph pays the search along its line once a color. Safe to
  // call from several threads at once.
  void bring_in_row(const std::uint8_t* rgb, std::size_t count,
                    float* linear) const;

 private:
  using Vector = std::array<double, 3>;
  // A face of the hull: the points p inside have normal . p <= offset.
  struct Face {
    Vector normal;
    double offset;
  };
  // Three of the eight colors give a plane; no more than all such planes
  // can be faces.
  static constexpr std::size_t kMaxFaces = 56;

  DeviceRange() = default;
  // Whether every color of the cell (red, green and blue cells, kCellBits
  // each, red the highest) is inside the hull once put onto K and W.
  bool cell_inside(std::size_t cell) const;
  // The color y = K + (W - K) x as the device is to show it.
  LinearColor brought_in(const Vector& y) const;
  // The faces that meet the planes of one luminance in a slice of the
  // span from K to W: within the slice, the only ones a color can be
  // beyond, and the only ones a line at one luminance can cross.
  static constexpr std::size_t kLayers = 64;
  struct Layer {
    std::size_t start = 0, count = 0;  // in layer_faces_
  };
  // A face as a layer has it: in linear RGB; on the line, x X / Xw + z Z /
  // Zw + y Y - line_offset (Xw and Zw the white's); and how far beyond it
  // K is and how much more each step of the gray from K toward W takes it.
  struct LayerFace {
    Vector normal;
    double offset;
    double x, z, y, line_offset;
    double at_black, along_gray;
  };
  // y outside the hull, at `luminance` (t of the way from K's to W's) in
  // `layer`, `beyond` how far past each of the layer's faces it is: where
  // the line leaves the hull, solved face by face.
  LinearColor onto_hull(const Vector& y, double luminance, double t,
                        const Layer& layer,
                        const std::array<double, kMaxFaces>& beyond) const;
  // The same by a search along the line, for any y.
  LinearColor searched(const Vector& y) const;

  std::array<LinearColor, 8> light_{};
  std::vector<Face> faces_;      // in linear RGB
  std::vector<Face> xyz_faces_;  // the same faces in CIE XYZ
  Vector black_xyz_{}, gray_xyz_way_{};  // XYZ of K, and of W - K
  std::array<Layer, kLayers> layers_{};
  std::vector<LayerFace> layer_faces_;
  double black_luminance_ = 0, luminance_span_ = 0;
  std::array<std::array<double, 3>, 256> channel_{};  // [value] K + (W-K) x
  std::uint64_t id_ = 0;  // which range a thread's remembered colors are of
};

}  // namespace indexing

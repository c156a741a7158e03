// CIELAB (the D65 white of sRGB) as sepindex chooses colors in it: the
// Euclidean distance between two colors is the CIE 1976 color difference,
// Delta E.
//
// Made for millions of colors: float results (FloatLab; base::Lab is the
// same space in double, as sepmap takes it), and a cube root of basic
// arithmetic rather than the C library's, after a table of sRGB's curve
// rounded to float, so that the palette does not depend on the C library
// (a test holds every machine to one hash of them).
#pragma once

#include <array>
#include <cstdint>

#include "base/cielab.h"
#include "base/rgb.h"

namespace indexing {

using base::Rgb;

struct FloatLab {
  float l, a, b;
};

FloatLab to_lab(Rgb color);

// The linear light of an sRGB channel value, 0 to 1, as to_lab takes it.
float linear_light(std::uint8_t channel);
// linear_light of every channel value, by value.
const std::array<float, 256>& linear_light_table();

// The cube root that to_lab uses, of t > 0, the same on every machine.
using base::cube_root;

// The sRGB color nearest to `target` (which may lie outside the sRGB gamut).
Rgb nearest_rgb(FloatLab target);

inline float distance_squared(const FloatLab& x, const FloatLab& y) {
  const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

}  // namespace indexing

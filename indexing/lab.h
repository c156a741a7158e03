// CIELAB (the D65 white of sRGB), the perceptual space in which sepindex
// chooses colors: the Euclidean distance between two Lab colors is the CIE
// 1976 color difference, Delta E.
//
// Made for millions of colors: float results, and a cube root of basic
// arithmetic rather than the C library's, after a table of sRGB's curve
// rounded to float, so that the palette does not depend on the C library.
#pragma once

#include "base/rgb.h"

namespace indexing {

using base::Rgb;

struct Lab {
  float l, a, b;
};

Lab to_lab(Rgb color);

// The sRGB color nearest to `target` (which may lie outside the sRGB gamut).
Rgb nearest_rgb(Lab target);

inline float distance_squared(const Lab& x, const Lab& y) {
  const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

}  // namespace indexing

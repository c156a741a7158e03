// CIELAB (D65 white), the perceptual space in which sepindex chooses colors:
// the Euclidean distance between two Lab colors is the CIE 1976 color
// difference, Delta E.
//
// The conversion uses only IEEE-754 basic operations after a table that is
// rounded to float, so every machine gets the same bits and so the same
// palette.
#pragma once

#include "indexing/rgb.h"

namespace indexing {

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

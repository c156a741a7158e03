#include "mapping/color_difference.h"

#include <cmath>

namespace mapping {

LinearRgb linear_light(const Rgb& color) {
  return {base::rounded_linear_light(color.r),
          base::rounded_linear_light(color.g),
          base::rounded_linear_light(color.b)};
}

base::Lab cielab(const LinearRgb& color) {
  return base::cielab(color.r, color.g, color.b, base::cube_root);
}

double delta_e(const base::Lab& x, const base::Lab& y) {
  // sqrt, unlike hypot, is rounded exactly, the same on every machine.
  const double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return std::sqrt(dl * dl + da * da + db * db);
}

}  // namespace mapping

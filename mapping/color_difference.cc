/*
 * Carries a color from 8-bit channels through linear light to CIELAB; the middle step stands alone
 * because nearest.cc averages its checkerboard mixes there.
 */
#include "mapping/color_difference.h"

#include <cmath>

namespace mapping {

LinearRgb linear_light(const Rgb& color) {
  return {base::channel_linear_light(color.r),
          base::channel_linear_light(color.g),
          base::channel_linear_light(color.b)};
}

base::Lab cielab(const LinearRgb& color) {
  return base::cielab(color.r, color.g, color.b,
                      [](double t) { return std::cbrt(t); });
}

double delta_e(const base::Lab& x, const base::Lab& y) {
  return std::hypot(x.l - y.l, x.a - y.a, x.b - y.b);
}

}  // namespace mapping

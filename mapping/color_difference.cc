#include "mapping/color_difference.h"

#include <cmath>

namespace mapping {

namespace {

double channel_linear_light(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Xyz {
  double x, y, z;
};

// sRGB's primaries (IEC 61966-2-1) with a D65 white.
constexpr Xyz xyz(const LinearRgb& c) {
  return {0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b,
          0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b,
          0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b};
}

// The reference white is the matrix's own white, so that grays come out
// with a* and b* zero rather than off by the rounding of published whites.
constexpr Xyz kWhite = xyz({1, 1, 1});

double lab_f(double t) {
  constexpr double delta = 6.0 / 29;
  return t > delta * delta * delta ? std::cbrt(t)
                                   : t / (3 * delta * delta) + 4.0 / 29;
}

}  // namespace

LinearRgb linear_light(const Rgb& color) {
  return {channel_linear_light(color.r), channel_linear_light(color.g),
          channel_linear_light(color.b)};
}

Lab cielab(const LinearRgb& color) {
  const Xyz v = xyz(color);
  const double fx = lab_f(v.x / kWhite.x), fy = lab_f(v.y / kWhite.y),
               fz = lab_f(v.z / kWhite.z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double delta_e(const Lab& x, const Lab& y) {
  return std::hypot(x.l - y.l, x.a - y.a, x.b - y.b);
}

}  // namespace mapping

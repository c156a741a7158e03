// CIE L*a*b* of sRGB colors with the D65 white of sRGB: the formulas that
// sepmap's color difference and sepindex's quantizer share, so that both
// see the same colors. The cube root is the caller's: sepmap and sepindex
// take cube_root below, the same on every machine.
#pragma once

#include <cmath>
#include <cstdint>

namespace base {

// Undoes the sRGB transfer curve: an encoded value from 0 to 1 to linear
// light from 0 to 1.
inline double srgb_to_linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Applies the sRGB transfer curve: linear light from 0 to 1 to an encoded
// value from 0 to 1.
inline double linear_to_srgb(double l) {
  return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

// An 8-bit channel value in linear light: 0 to 1.
inline double channel_linear_light(std::uint8_t channel) {
  return srgb_to_linear(channel / 255.0);
}

// channel_linear_light rounded to float: the same on every machine, though
// pow's last bits may differ between C libraries, since each of the 256
// values lies more than two million of double's steps from where its
// rounding to float would change.
inline float rounded_linear_light(std::uint8_t channel) {
  return static_cast<float>(channel_linear_light(channel));
}

struct Xyz {
  double x, y, z;
};

// sRGB's primaries (IEC 61966-2-1) with a D65 white, from linear light.
constexpr Xyz xyz(double r, double g, double b) {
  return {0.4124564 * r + 0.3575761 * g + 0.1804375 * b,
          0.2126729 * r + 0.7151522 * g + 0.0721750 * b,
          0.0193339 * r + 0.1191920 * g + 0.9503041 * b};
}

// The reference white is the matrix's own white, so that grays come out
// with a* and b* zero rather than off by the rounding of published whites.
inline constexpr Xyz kWhite = xyz(1, 1, 1);

// Where CIELAB's cube root gives way to a straight line.
inline constexpr double kLabDelta = 6.0 / 29;

// A color in CIELAB. sepindex keeps its millions of colors in float
// instead, as indexing::FloatLab.
struct Lab {
  double l, a, b;
};

// The cube root of t > 0 in IEEE basic operations only, unlike the C
// library's cbrt, whose last bits differ between machines: the same on
// every machine, since base is built without floating-point contraction.
double cube_root(double t);

// `cube_root(t)` is called for t > kLabDelta^3 only.
template <typename CubeRoot>
double lab_f(double t, CubeRoot cube_root) {
  return t > kLabDelta * kLabDelta * kLabDelta
             ? cube_root(t)
             : t / (3 * kLabDelta * kLabDelta) + 4.0 / 29;
}

// The slope of lab_f at t >= 0.
template <typename CubeRoot>
double lab_f_slope(double t, CubeRoot cube_root) {
  return t > kLabDelta * kLabDelta * kLabDelta
             ? cube_root(t) / (3 * t)
             : 1 / (3 * kLabDelta * kLabDelta);
}

// The t whose lab_f is f.
inline double lab_f_inverse(double f) {
  return f > kLabDelta ? f * f * f
                       : 3 * kLabDelta * kLabDelta * (f - 4.0 / 29.0);
}

// White (1, 1, 1) is L* 100 with a* = b* = 0, and every gray is neutral.
template <typename CubeRoot>
Lab cielab(double r, double g, double b, CubeRoot cube_root) {
  const Xyz v = xyz(r, g, b);
  const double fx = lab_f(v.x / kWhite.x, cube_root),
               fy = lab_f(v.y / kWhite.y, cube_root),
               fz = lab_f(v.z / kWhite.z, cube_root);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

}  // namespace base

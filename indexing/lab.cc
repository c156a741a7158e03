#include "indexing/lab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace indexing {

namespace {

// The linear light of each sRGB channel value. pow's last bit may differ
// between C libraries; computing in double and rounding to float hides it.
const std::array<float, 256>& linear_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> values;
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      values[i] = static_cast<float>(
          c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return values;
  }();
  return table;
}

// Cube root of t > 0 through t^(-1/3), refined by Newton's method from a
// bit-level first guess: multiplications only, unlike cbrt, and exact to
// far better than float.
double cube_root(double t) {
  std::uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  bits = 0x553EF0FF289DD796ull - bits / 3;
  double y;
  std::memcpy(&y, &bits, sizeof y);
  for (int i = 0; i < 3; ++i) y = y * (4 - t * y * y * y) * (1.0 / 3);
  return t * y * y;
}

constexpr double kDelta = 6.0 / 29.0;
// The reference white is the matrix's own, so that grays come out with a*
// and b* zero rather than off by the rounding of published whites.
constexpr double kWhiteX = 0.4124564 + 0.3575761 + 0.1804375;
constexpr double kWhiteY = 0.2126729 + 0.7151522 + 0.0721750;
constexpr double kWhiteZ = 0.0193339 + 0.1191920 + 0.9503041;

double lab_f(double t) {
  return t > kDelta * kDelta * kDelta ? cube_root(t)
                                      : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
}

double lab_f_inverse(double f) {
  return f > kDelta ? f * f * f : 3 * kDelta * kDelta * (f - 4.0 / 29.0);
}

Lab lab_of_linear(double r, double g, double b) {
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhiteX;
  const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / kWhiteY;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / kWhiteZ;
  const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
  return {static_cast<float>(116 * fy - 16),
          static_cast<float>(500 * (fx - fy)),
          static_cast<float>(200 * (fy - fz))};
}

// The two channel values whose linear light brackets `linear`.
std::array<std::uint8_t, 2> bracketing_values(double linear) {
  const auto& table = linear_table();
  const auto above = std::upper_bound(table.begin(), table.end(), linear);
  const int high = std::clamp(static_cast<int>(above - table.begin()), 1, 255);
  return {static_cast<std::uint8_t>(high - 1), static_cast<std::uint8_t>(high)};
}

}  // namespace

Lab to_lab(Rgb color) {
  const auto& linear = linear_table();
  return lab_of_linear(linear[color.r], linear[color.g], linear[color.b]);
}

Rgb nearest_rgb(Lab target) {
  const double fy = (target.l + 16) / 116.0;
  const double x = kWhiteX * lab_f_inverse(fy + target.a / 500.0);
  const double y = kWhiteY * lab_f_inverse(fy);
  const double z = kWhiteZ * lab_f_inverse(fy - target.b / 200.0);
  const auto r =
      bracketing_values(3.2404542 * x - 1.5371385 * y - 0.4985314 * z);
  const auto g =
      bracketing_values(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z);
  const auto b =
      bracketing_values(0.0556434 * x - 0.2040259 * y + 1.0572252 * z);
  Rgb best{};
  float best_distance = std::numeric_limits<float>::infinity();
  for (const std::uint8_t rv : r) {
    for (const std::uint8_t gv : g) {
      for (const std::uint8_t bv : b) {
        const Rgb candidate{rv, gv, bv};
        const float d = distance_squared(to_lab(candidate), target);
        if (d < best_distance) {
          best_distance = d;
          best = candidate;
        }
      }
    }
  }
  return best;
}

}  // namespace indexing

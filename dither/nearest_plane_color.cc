#include "nearest_plane_color.h"

#include <cmath>
#include <limits>

#include "base/cielab.h"
#include "base/color_code.h"
#include "color/float_lab.h"

// Built with floating-point contraction off (CMakeLists.txt), as the
// choice must be the same on every machine.

namespace indexing {

namespace {

// Room for float's rounding in the bounds of a box: each of light, XYZ and
// f is within a few units in the last place of values up to about 3, and
// a distance's terms up to about 2 x 10^5 (a unit in the last place of
// 0.016); the bounds are in double.
constexpr double kLightSlack = 4e-6, kFSlack = 2e-6, kDistanceSlack = 0.5;


}  // namespace

NearestPlaneColor::Basis::Basis(const Lights& lights)
    : black_(lanes(lights[0])) {
  const Linear k = lights[0];
  const Linear axes[3] = {lights[base::kRedBit] - k, lights[base::kGreenBit] - k,
                          lights[base::kBlueBit] - k};
  double m[3][3];  // the axes as columns
  for (int c = 0; c < 3; ++c) {
    m[0][c] = axes[c].r;
    m[1][c] = axes[c].g;
    m[2][c] = axes[c].b;
  }
  identity_ = k.r == 0 && k.g == 0 && k.b == 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      to_light_[static_cast<std::size_t>(j)][i] = static_cast<float>(m[i][j]);
      if (m[i][j] != (i == j ? 1 : 0)) identity_ = false;
    }
  }
  // The inverse by cofactors; for the corners, the identity exactly.
  const auto cofactor = [&](int i, int j) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
    return m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
  };
  const double determinant = m[0][0] * cofactor(0, 0) +
                             m[0][1] * cofactor(0, 1) +
                             m[0][2] * cofactor(0, 2);
  // Primaries that span no volume (a device refused before it gets here)
  // leave the coordinates zero: the Lab choice decides alone.
  if (determinant == 0) return;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      to_coordinates_[static_cast<std::size_t>(j)][i] =
          static_cast<float>(cofactor(j, i) / determinant);
    }
  }
}

std::array<double, 2> NearestPlaneColor::Basis::light_bounds(
    int channel, const double low[3], const double high[3]) const {
  double least = black_[channel], most = black_[channel];
  for (std::size_t a = 0; a < 3; ++a) {
    const double m = to_light_[a][channel];
    least += std::min(m * low[a], m * high[a]);
    most += std::max(m * low[a], m * high[a]);
  }
  return {least - kLightSlack, most + kLightSlack};
}

std::array<double, 3> NearestPlaneColor::Basis::light_of(
    const double coordinates[3]) const {
  std::array<double, 3> light;
  for (int c = 0; c < 3; ++c) {
    light[static_cast<std::size_t>(c)] = black_[c];
    for (std::size_t a = 0; a < 3; ++a)
      light[static_cast<std::size_t>(c)] += to_light_[a][c] * coordinates[a];
  }
  return light;
}

NearestPlaneColor::NearestPlaneColor(const Lights& lights)
    : basis_(lights),
      boxes_(std::size_t{1} << (3 * kBoxBits), kUnknown) {
  for (std::size_t code = 0; code < kPlaneColors; ++code) {
    const Linear light = lights[code];
    const base::Lab k = base::cielab(light.r, light.g, light.b, cube_root);
    // Lab = (116 fy - 16, 500 (fx - fy), 200 (fy - fz)); the distance's
    // cross term is -2 Lab . k.
    weights_[code] = {
        static_cast<float>(-2 * 500 * k.a),
        static_cast<float>(-2 * (116 * k.l - 500 * k.a + 200 * k.b)),
        static_cast<float>(-2 * -200 * k.b)};
    constants_[code] =
        static_cast<float>(k.l * k.l + k.a * k.a + k.b * k.b + 2 * 16 * k.l);
    constant_lanes_[code / 4][code % 4] = constants_[code];
    for (std::size_t i = 0; i < 3; ++i)
      weight_lanes_[code / 4][i][code % 4] = weights_[code][i];
  }
  for (int off = 0; off < 8; ++off) {
    for (int on = 0; on < 8; ++on) {
      for (int code = 0; code < kPlaneColors; ++code) {
        allowed_[static_cast<std::size_t>(off << 3 | on)]
                [static_cast<std::size_t>(code / 4)][code % 4] =
            (code & off) == 0 && (code & on) == on ? -1 : 0;
      }
    }
  }
  std::array<float, kSteps + 1> f;
  for (std::size_t i = 0; i <= kSteps; ++i)
    f[i] = static_cast<float>(base::lab_f(double(i) / kSteps, cube_root));
  for (std::size_t i = 0; i <= kSteps; ++i)
    f_[i] = {f[i], i < kSteps ? f[i + 1] - f[i] : 0};
}

double NearestPlaneColor::f_double(double t) const {
  const double at = std::clamp(t, 0.0, 1.0001) * kSteps;
  const int i = std::min(static_cast<int>(at), kSteps - 1);
  const Step& step = f_[static_cast<std::size_t>(i)];
  return double(step.f) + (at - i) * double(step.rise);
}

void NearestPlaneColor::find_box_color(std::size_t box) {
  boxes_[box] = static_cast<std::int8_t>(
      box_color(static_cast<int>(box >> (2 * kBoxBits)),
                static_cast<int>(box >> kBoxBits) & (kBoxes - 1),
                static_cast<int>(box) & (kBoxes - 1)));
}

// Light and XYZ over the white, as exact() computes them in float.
void NearestPlaneColor::xyz_of(const double coordinates[3], double t[3]) const {
  const std::array<double, 3> light = basis_.light_of(coordinates);
  const std::array<float, 3>* rows[3] = {&kX, &kY, &kZ};
  for (int k = 0; k < 3; ++k) {
    const std::array<float, 3>& m = *rows[k];
    t[k] = m[0] * std::clamp(light[0], 0.0, 1.0) +
           m[1] * std::clamp(light[1], 0.0, 1.0) +
           m[2] * std::clamp(light[2], 0.0, 1.0);
  }
}

// The rule as exact() applies it to every coordinate of the box but a
// quarter exactly (which predicted() leaves to exact()); then the
// candidate nearest at the box's middle, if it is nearer than every other
// all over the box.
//
// Nearer all over: the difference of two candidates' distances, d(best)
// - d(other) = c + w . f, is bounded first through bounds on f; where that
// is not enough, more closely: f is concave (a cube root, and a line below
// it that meets it with its slope), so each term of w . f with w >= 0 lies
// below f's tangent at the middle, a plane, and the terms with w < 0 are
// convex; the sum of a plane and convex terms is greatest at a corner of
// the box, where it is evaluated. That holds while the box's light stays
// within 0 to 1 (the clamps do nothing): always for the corners' basis.
int NearestPlaneColor::box_color(int r, int g, int b) const {
  const int boxes[3] = {r, g, b};
  const int bits[3] = {base::kRedBit, base::kGreenBit, base::kBlueBit};
  int off = 0, on = 0;
  double low[3], high[3], middle[3];
  for (int a = 0; a < 3; ++a) {
    low[a] = boxes[a] == 0 ? 0 : box_start(boxes[a]);
    high[a] = boxes[a] == kBoxes - 1 ? 1 : box_start(boxes[a] + 1);
    middle[a] = (low[a] + high[a]) / 2;
    if (high[a] <= kOff) off |= bits[a];
    if (low[a] >= kOn) on |= bits[a];
  }
  if ((off | on) == kAllPrimaries) return on;
  const auto allowed = [&](int code) {
    return (code & off) == 0 && (code & on) == on;
  };
  double middle_t[3], middle_f[3];
  xyz_of(middle, middle_t);
  for (int k = 0; k < 3; ++k) middle_f[k] = f_double(middle_t[k]);
  const auto distance_at = [&](int code) {
    const auto n = static_cast<std::size_t>(code);
    return double(constants_[n]) + weights_[n][0] * middle_f[0] +
           weights_[n][1] * middle_f[1] + weights_[n][2] * middle_f[2];
  };
  int best = -1;
  for (int code = 0; code < kPlaneColors; ++code) {
    if (allowed(code) && (best < 0 || distance_at(code) < distance_at(best)))
      best = code;
  }
  // Bounds on f over the box, through bounds on light. (The corners'
  // light is the box's coordinates themselves, within 0 to 1; a device's,
  // computed in float, must keep clear of 0 and 1.)
  std::array<double, 2> light[3];
  bool inside = true;
  for (int channel = 0; channel < 3; ++channel) {
    light[channel] = basis_.light_bounds(channel, low, high);
    inside = inside && light[channel][0] >= 0 && light[channel][1] <= 1;
  }
  const bool within = basis_.identity() || inside;
  const std::array<float, 3>* rows[3] = {&kX, &kY, &kZ};
  double least_f[3], most_f[3];
  for (std::size_t k = 0; k < 3; ++k) {
    const std::array<float, 3>& m = *rows[k];
    double least_t = 0, most_t = 0;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      least_t += m[channel] * std::clamp(light[channel][0], 0.0, 1.0);
      most_t += m[channel] * std::clamp(light[channel][1], 0.0, 1.0);
    }
    least_f[k] = f_double(least_t) - kFSlack;
    most_f[k] = f_double(most_t) + kFSlack;
  }
  // The tangents at the middle and f at the corners, once needed.
  double tangent_f[3], slope[3], corner_t[8][3], corner_f[8][3];
  bool corners_known = false;
  for (int other = 0; other < kPlaneColors; ++other) {
    if (other == best || !allowed(other)) continue;
    const auto n = static_cast<std::size_t>(best);
    const auto o = static_cast<std::size_t>(other);
    const double c = double(constants_[n]) - double(constants_[o]);
    double w[3];
    double most = c;
    for (std::size_t k = 0; k < 3; ++k) {
      w[k] = double(weights_[n][k]) - double(weights_[o][k]);
      most += std::max(w[k] * least_f[k], w[k] * most_f[k]);
    }
    if (most + kDistanceSlack < 0) continue;
    if (!within) return -1;
    if (!corners_known) {
      for (int k = 0; k < 3; ++k) {
        tangent_f[k] = base::lab_f(middle_t[k], cube_root);
        slope[k] = base::lab_f_slope(middle_t[k], cube_root);
      }
      for (int corner = 0; corner < 8; ++corner) {
        double at[3];
        for (int a = 0; a < 3; ++a)
          at[a] = (corner >> a & 1) != 0 ? high[a] : low[a];
        xyz_of(at, corner_t[corner]);
        for (int k = 0; k < 3; ++k)
          corner_f[corner][k] = f_double(corner_t[corner][k]) - kFSlack;
      }
      corners_known = true;
    }
    most = -std::numeric_limits<double>::infinity();
    for (int corner = 0; corner < 8; ++corner) {
      double d = c;
      for (std::size_t k = 0; k < 3; ++k) {
        d += w[k] >= 0 ? w[k] * (tangent_f[k] +
                                 slope[k] * (corner_t[corner][k] - middle_t[k]))
                       : w[k] * corner_f[corner][k];
      }
      most = std::max(most, d);
    }
    if (!(most + kDistanceSlack < 0)) return -1;
  }
  return best;
}

}  // namespace indexing

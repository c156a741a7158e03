/*
 * Converts sRGB to CIELAB through a table of linear light, and goes back by computing the target's
 * linear light and trying the channel values around it. The way back scores its candidates with
 * the forward conversion, so both rest on one table and one cube root. The table is filled on
 * first use and only read afterwards.
 */
#include "color/float_lab.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/cielab.h"

namespace indexing {

const std::array<float, 256>& linear_light_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> values;
    for (int i = 0; i < 256; ++i) {
      values[i] = base::rounded_linear_light(static_cast<std::uint8_t>(i));
    }
    return values;
  }();
  return table;
}

namespace {

// The two channel values whose linear light brackets `linear`.
std::array<std::uint8_t, 2> bracketing_values(double linear) {
  const auto& table = linear_light_table();
  const auto above = std::upper_bound(table.begin(), table.end(), linear);
  // Light below 0 finds index 0 and gives the pair 0, 1; light above the last entry finds 256 and
  // gives 254, 255. Unclamped, either would wrap in 8 bits.
  const int high = std::clamp(static_cast<int>(above - table.begin()), 1, 255);
  return {static_cast<std::uint8_t>(high - 1), static_cast<std::uint8_t>(high)};
}

}  // namespace

float linear_light(std::uint8_t channel) {
  return linear_light_table()[channel];
}

FloatLab to_lab(Rgb color) {
  const auto& linear = linear_light_table();
  const base::Lab lab = base::cielab(linear[color.r], linear[color.g],
                                     linear[color.b], cube_root);
  return {static_cast<float>(lab.l), static_cast<float>(lab.a),
          static_cast<float>(lab.b)};
}

Rgb nearest_rgb(FloatLab target) {
  const double fy = (target.l + 16) / 116.0;
  const double x = base::kWhite.x * base::lab_f_inverse(fy + target.a / 500.0);
  const double y = base::kWhite.y * base::lab_f_inverse(fy);
  const double z = base::kWhite.z * base::lab_f_inverse(fy - target.b / 200.0);
  // Rounding each channel alone can miss the nearest color in CIELAB, so both neighbors of each
  // are kept, 2 x 2 x 2 = 8 candidates.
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
        // Strict, so a tie keeps the candidate tried first.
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

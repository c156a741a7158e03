// The plane color the diffusion gives a pixel: the nearest (by CIELAB
// Delta E) of the eight colors as a device shows them to the light the
// pixel wants, itself and the error its neighbours passed on.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/cielab.h"
#include "base/color_code.h"
#include "dither/error_rows.h"
#include "lanes.h"

namespace indexing {

inline constexpr int kPlaneColors = 8;

// The eight colors' light, by code.
using Lights = std::array<Linear, kPlaneColors>;

inline constexpr int kAllPrimaries =
    base::kRedBit | base::kGreenBit | base::kBlueBit;

// A row of sRGB's matrix (base::xyz) over the white's X, Y or Z.
constexpr std::array<float, 3> over_white(double base::Xyz::*xyz) {
  const auto of = [xyz](double r, double g, double b) {
    return float(base::xyz(r, g, b).*xyz / (base::kWhite.*xyz));
  };
  return {of(1, 0, 0), of(0, 1, 0), of(0, 0, 1)};
}

// The rows of sRGB's matrix over the white's XYZ.
inline constexpr std::array<float, 3> kX = over_white(&base::Xyz::x);
inline constexpr std::array<float, 3> kY = over_white(&base::Xyz::y);
inline constexpr std::array<float, 3> kZ = over_white(&base::Xyz::z);

// The plane color nearest to `wanted`, which may lie outside the gamut:
// judged by CIELAB Delta E for the wanted color brought into the gamut
// (its coordinates in the device's basis each clamped to 0 to 1), where
// the distances compare colors the planes could show. Ties go to the
// lowest code.
//
// A primary of which a quarter of full light or less is wanted is never
// lit, and one of which three quarters or more is wanted always is (on a
// device, of the wanted color's coordinates in its basis, below): Lab
// weighs lightness most, and would otherwise pay one primary's error with
// a color that lights another that little asks for (a blue with a little
// green got white pixels, a tenth of them red), whose error then only
// grows. So each primary's error stays within about one pixel's light,
// and an area shows fewer stray colors: on photographs the quarter scores
// better than none, a tenth or three tenths (bench/photo_score, on 30
// photographs).
//
// Lab is linear in CIELAB's three f values (its cube roots), so the square
// distance to plane color k, less the square of the wanted color's own Lab
// that all share, is c_k + w_k . f: three multiplications a candidate.
//
// That choice (exact()) is a chain of conversions, table look-ups and
// comparisons that each pixel's error waits on. Most pixels skip it: the
// wanted color's coordinates, clamped, fall in one of 32^3 boxes, and in
// most boxes one color is the nearest of every point, by bounds on the
// candidates' distances over the box (with room for float's rounding), or
// the rule alone decides. predicted() gives that box's color, and
// chosen() the exact choice in the boxes a boundary crosses: the same
// color as exact() for every wanted color, by construction. A box's color
// is found the first time a pixel falls in it, so that a small picture
// pays only for the few boxes its colors visit.
//
// Colors are four lanes (error_rows.h), the fourth 0; the lanes are
// computed as one float each would be, in the same order.
class NearestPlaneColor {
 public:
  explicit NearestPlaneColor(const Lights& lights);

  static constexpr float kOff = 0.25f, kOn = 0.75f;

  // True when the device's basis is the corners': coordinates are light.
  bool corners() const { return basis_.identity(); }

  // The color of `wanted`'s box, or a negative number where chosen() must
  // tell.
  template <bool kCorners>
  int predicted(const Lanes& wanted) const {
    const Lanes x = kCorners ? wanted : basis_.coordinates(wanted);
    const int code = boxes_[box_of(x)];
    // Within a box the rule is the same but where a coordinate is a
    // quarter exactly (never lit), on the edge of a box whose others are
    // more.
    const Mask quarter = x == kOff;
    return (quarter[0] | quarter[1] | quarter[2]) == 0 ? code : -1;
  }

  // What predicted() leaves: the box's color, found now if it is the box's
  // first pixel, or else the exact choice.
  template <bool kCorners>
  int chosen(const Lanes& wanted) {
    const Lanes x = kCorners ? wanted : basis_.coordinates(wanted);
    const std::size_t box = box_of(x);
    if (boxes_[box] == kUnknown) [[unlikely]]
      find_box_color(box);
    const Mask quarter = x == kOff;
    if (boxes_[box] >= 0 && (quarter[0] | quarter[1] | quarter[2]) == 0)
      return boxes_[box];
    return exact<kCorners>(wanted);
  }

  // The choice itself. For the corners, coordinates are light: the
  // basis's products by 1 and 0 are left out.
  template <bool kCorners>
  [[gnu::always_inline]] int exact(const Lanes& wanted) const;

 private:
  // A color's coordinates in the device's own basis: its black K and the
  // way from K to each primary, the color K + x.r (red - K) + x.g (green
  // - K) + x.b (blue - K). For the corners, the color's own light.
  class Basis {
   public:
    explicit Basis(const Lights& lights);
    Lanes coordinates(const Lanes& light) const {
      return times(to_coordinates_, light - black_);
    }
    Lanes light(const Lanes& coordinates) const {
      return black_ + times(to_light_, coordinates);
    }
    bool identity() const { return identity_; }
    // The least and the most of one channel (0 red, 1 green, 2 blue) of
    // light() over a box of coordinates, with room for float's rounding.
    std::array<double, 2> light_bounds(int channel, const double low[3],
                                       const double high[3]) const;
    // light(), in double.
    std::array<double, 3> light_of(const double coordinates[3]) const;

   private:
    // A matrix by its columns: row i of the product is m[i][0] v.r +
    // m[i][1] v.g + m[i][2] v.b, added in that order.
    using Columns = std::array<Lanes, 3>;
    static Lanes times(const Columns& m, const Lanes& v) {
      return m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
    }

    Lanes black_;
    Columns to_light_{}, to_coordinates_{};
    bool identity_ = false;
  };

  // A box's color: the one code every point of it gets, or -1.
  int box_color(int r, int g, int b) const;
  void xyz_of(const double coordinates[3], double t[3]) const;
  [[gnu::noinline]] void find_box_color(std::size_t box);

  // Each coordinate's box along its axis, 0 to 31: 32 boxes of 1/32 from 0
  // to 1, the first and last taking what lies beyond. x * 32 is exact, so
  // a quarter and three quarters fall on the boxes' edges.
  static constexpr int kBoxBits = 5, kBoxes = 1 << kBoxBits;
  static Mask axis_boxes(const Lanes& x) {
    return __builtin_convertvector(
        lesser(greater(x * static_cast<float>(kBoxes), Lanes{}),
               Lanes{} + static_cast<float>(kBoxes - 1)),
        Mask);
  }
  static std::size_t box_of(const Lanes& x) {
    const Mask box = axis_boxes(x);
    return static_cast<std::size_t>(box[0] << (2 * kBoxBits) |
                                    box[1] << kBoxBits | box[2]);
  }
  // The least coordinate of box k along an axis.
  static double box_start(int k) { return double(k) / kBoxes; }
  static constexpr std::int8_t kUnknown = -2;

  // CIELAB's f, interpolated in a table. Against the exact f, the Lab of
  // a color in the gamut moves by at most 0.0023 Delta E (measured over
  // every sRGB color and twenty million random colors of the gamut):
  // against the plane colors' distances of 30 and more, it can only
  // matter between two candidates all but equally near.
  static constexpr int kSteps = 4096;
  struct Step {
    float f, rise;  // f at the step, and f at the next less f here
  };
  double f_double(double t) const;  // as the lanes interpolate, in double

  // A candidate's distance, less what all share: c + w . f.
  std::array<float, kPlaneColors> constants_;
  std::array<std::array<float, 3>, kPlaneColors> weights_;
  // The same by lanes: codes 0 to 3, then 4 to 7.
  std::array<Lanes, 2> constant_lanes_;
  std::array<std::array<Lanes, 3>, 2> weight_lanes_;
  // The candidates the rule allows, by its bits of never and always lit.
  std::array<std::array<Mask, 2>, 64> allowed_;
  std::array<Step, kSteps + 1> f_;
  Basis basis_;
  std::vector<std::int8_t> boxes_;  // box_color of each, r g b, or kUnknown
};

// A comparison's lanes r, g, b as color code bits.
inline int code_bits(Mask m) {
  constexpr std::array<std::uint8_t, 8> of_lanes = {0, 2, 4, 6, 1, 3, 5, 7};
  return of_lanes[static_cast<std::size_t>(lane_bits(m) & 7)];
}

template <bool kCorners>
inline int NearestPlaneColor::exact(const Lanes& wanted) const {
  const Lanes x = kCorners ? wanted : basis_.coordinates(wanted);
  const int off = code_bits(x <= kOff), on = code_bits(x >= kOn);
  // Every primary decided: no need of Lab (in the darkest and lightest
  // areas, most pixels).
  if ((off | on) == kAllPrimaries) return on;
  const Lanes zero{}, one = zero + 1.0f;
  const Lanes in = lesser(greater(x, zero), one);
  const Lanes light =
      kCorners ? in : lesser(greater(basis_.light(in), zero), one);
  // XYZ over the white's: each within 0 to 1.
  const Lanes t = Lanes{kX[0], kY[0], kZ[0], 0} * light[0] +
                  Lanes{kX[1], kY[1], kZ[1], 0} * light[1] +
                  Lanes{kX[2], kY[2], kZ[2], 0} * light[2];
  // f, interpolated.
  const Lanes at = t * static_cast<float>(kSteps);
  Mask step = __builtin_convertvector(at, Mask);
  step = step < kSteps - 1 ? step : Mask{} + (kSteps - 1);
  const Lanes into = at - __builtin_convertvector(step, Lanes);
  const Step& sx = f_[static_cast<std::size_t>(step[0])];
  const Step& sy = f_[static_cast<std::size_t>(step[1])];
  const Step& sz = f_[static_cast<std::size_t>(step[2])];
  const Lanes fs =
      Lanes{sx.f, sy.f, sz.f, 0} + into * Lanes{sx.rise, sy.rise, sz.rise, 0};
  // The candidates' distances, those the rule rules out made infinite.
  Lanes distances[2];
  const auto& allowed = allowed_[static_cast<std::size_t>(off << 3 | on)];
  for (std::size_t half = 0; half < 2; ++half) {
    const Lanes d = constant_lanes_[half] + weight_lanes_[half][0] * fs[0] +
                    weight_lanes_[half][1] * fs[1] +
                    weight_lanes_[half][2] * fs[2];
    distances[half] =
        allowed[half] != 0 ? d : zero + std::numeric_limits<float>::infinity();
  }
  // The least, and the first candidate at it.
  Lanes least = lesser(distances[0], distances[1]);
  least = lesser(least, __builtin_shuffle(least, Mask{2, 3, 0, 1}));
  least = lesser(least, __builtin_shuffle(least, Mask{1, 0, 3, 2}));
  const int at_least =
      lane_bits(distances[0] == least) | lane_bits(distances[1] == least) << 4;
  return __builtin_ctz(static_cast<unsigned>(at_least));
}

}  // namespace indexing

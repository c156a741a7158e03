#include "dither/diffusion.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "base/cielab.h"
#include "base/color_code.h"
#include "color/float_lab.h"
#include "dither/error_rows.h"

// Built with floating-point contraction off (CMakeLists.txt): a fused
// multiply-add rounds once where a multiplication and an addition round
// twice, and the indices must be the same on machines that have it.

namespace indexing {

namespace {

constexpr int kPlaneColors = 8;
constexpr int kAllBits = base::kRedBit | base::kGreenBit | base::kBlueBit;

// The error is carried in linear light (error_rows.h), where the planes'
// light adds, so that a dark area gets as few lit pixels as its light
// needs; carried in sRGB values it would come out too light.

Rgb plane_color(base::ColorCode code) {
  const auto full = [&](base::ColorCode bit) {
    return static_cast<std::uint8_t>((code & bit) != 0 ? 255 : 0);
  };
  return {full(base::kRedBit), full(base::kGreenBit), full(base::kBlueBit)};
}

// A plane color's light: each primary on or off.
Linear light_of(int code) {
  return {(code & base::kRedBit) != 0 ? 1.0f : 0.0f,
          (code & base::kGreenBit) != 0 ? 1.0f : 0.0f,
          (code & base::kBlueBit) != 0 ? 1.0f : 0.0f};
}

// A row of sRGB's matrix (base::xyz) over the white's X, Y or Z.
constexpr std::array<float, 3> over_white(double base::Xyz::*xyz) {
  const auto of = [xyz](double r, double g, double b) {
    return float(base::xyz(r, g, b).*xyz / (base::kWhite.*xyz));
  };
  return {of(1, 0, 0), of(0, 1, 0), of(0, 0, 1)};
}

// The plane color nearest to `wanted`, which may lie outside the gamut:
// judged by CIELAB Delta E for the wanted color brought into the gamut,
// where the distances compare colors the planes could show. Ties go to the
// lowest code.
//
// A primary of which a quarter of full light or less is wanted is never
// lit, and one of which three quarters or more is wanted always is: Lab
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
class NearestPlaneColor {
 public:
  NearestPlaneColor() {
    for (int code = 0; code < kPlaneColors; ++code) {
      const Linear light = light_of(code);
      const base::Lab k = base::cielab(light.r, light.g, light.b, cube_root);
      // Lab = (116 fy - 16, 500 (fx - fy), 200 (fy - fz)); the distance's
      // cross term is -2 Lab . k.
      weights_[code] = {
          static_cast<float>(-2 * 500 * k.a),
          static_cast<float>(-2 * (116 * k.l - 500 * k.a + 200 * k.b)),
          static_cast<float>(-2 * -200 * k.b)};
      constants_[code] =
          static_cast<float>(k.l * k.l + k.a * k.a + k.b * k.b + 2 * 16 * k.l);
    }
    for (int i = 0; i <= kSteps; ++i) {
      const double t = double(i) / kSteps;
      f_[i] = static_cast<float>(base::lab_f(t, cube_root));
    }
  }

  static constexpr float kOff = 0.25f, kOn = 0.75f;

  int operator()(const Linear& wanted) const {
    const int off = (wanted.r <= kOff ? base::kRedBit : 0) |
                    (wanted.g <= kOff ? base::kGreenBit : 0) |
                    (wanted.b <= kOff ? base::kBlueBit : 0);
    const int on = (wanted.r >= kOn ? base::kRedBit : 0) |
                   (wanted.g >= kOn ? base::kGreenBit : 0) |
                   (wanted.b >= kOn ? base::kBlueBit : 0);
    // Every primary decided: no need of Lab (in the darkest and lightest
    // areas, most pixels).
    if ((off | on) == kAllBits) return on;
    const float r = std::clamp(wanted.r, 0.0f, 1.0f);
    const float g = std::clamp(wanted.g, 0.0f, 1.0f);
    const float b = std::clamp(wanted.b, 0.0f, 1.0f);
    // XYZ over the white's: each within 0 to 1.
    const float fx = f(kX[0] * r + kX[1] * g + kX[2] * b);
    const float fy = f(kY[0] * r + kY[1] * g + kY[2] * b);
    const float fz = f(kZ[0] * r + kZ[1] * g + kZ[2] * b);
    int best = on;
    float best_distance = distance(on, fx, fy, fz);
    for (int code = on + 1; code < kPlaneColors; ++code) {
      if ((code & off) != 0 || (code & on) != on) continue;
      const float d = distance(code, fx, fy, fz);
      if (d < best_distance) {
        best_distance = d;
        best = code;
      }
    }
    return best;
  }

 private:
  // CIELAB's f, interpolated in a table. Against the exact f, the Lab of
  // a color in the gamut moves by at most 0.0023 Delta E (measured over
  // every sRGB color and twenty million random colors of the gamut):
  // against the plane colors' distances of 30 and more, it can only
  // matter between two candidates all but equally near.
  float f(float t) const {
    assert(t >= 0 && t <= 1.0001f);
    const float at = t * kSteps;
    const int i = std::min(static_cast<int>(at), kSteps - 1);
    return f_[i] + (at - static_cast<float>(i)) * (f_[i + 1] - f_[i]);
  }

  float distance(int code, float fx, float fy, float fz) const {
    const std::array<float, 3>& w = weights_[code];
    return constants_[code] + w[0] * fx + w[1] * fy + w[2] * fz;
  }

  static constexpr int kSteps = 4096;
  // The rows of sRGB's matrix over the white's XYZ.
  static constexpr std::array<float, 3> kX = over_white(&base::Xyz::x);
  static constexpr std::array<float, 3> kY = over_white(&base::Xyz::y);
  static constexpr std::array<float, 3> kZ = over_white(&base::Xyz::z);
  std::array<std::array<float, 3>, kPlaneColors> weights_;
  std::array<float, kPlaneColors> constants_;
  std::array<float, kSteps + 1> f_;
};

// A color in linear light, through float_lab's table of the 256 values.
class LinearOf {
 public:
  Linear operator()(Rgb color) const {
    return {table_[color.r], table_[color.g], table_[color.b]};
  }

 private:
  const std::array<float, 256>& table_ = linear_light_table();
};

// The picture's rows in the order they are diffused. The error's flow
// starts on rows mirrored above the first (the second row, then the
// first... ), whose own indices are dropped: the first row then gets the
// error a picture continuing above would give it, and a flat color is as
// dense at the top as further down instead of starting black for rows on
// end while the error builds up.
class RowOrder {
 public:
  // Two rows at least, for the mirror to turn back from.
  explicit RowOrder(std::size_t height) : height_(height) {
    assert(height >= 2);
  }
  // Rows diffused before the first: enough for a flat dark navy (sRGB 4,
  // 7, 26), whose first green dots come some hundred rows in, to start in
  // its steady pattern.
  static constexpr std::size_t kLeadRows = 192;
  std::size_t rows() const { return kLeadRows + height_; }
  // The picture row diffused n-th, from the mirror for the lead rows.
  std::size_t picture_row(std::size_t n) const {
    if (n >= kLeadRows) return n - kLeadRows;
    const std::size_t period = 2 * (height_ - 1);
    const std::size_t back = (kLeadRows - n) % period;
    return back < height_ ? back : period - back;
  }
  bool kept(std::size_t n) const { return n >= kLeadRows; }
  // Rows go alternately left to right and right to left (serpentine), the
  // picture's first left to right: the error does not pile up along one
  // side into diagonal streaks.
  bool left_to_right(std::size_t n) const { return n % 2 == kLeadRows % 2; }

 private:
  std::size_t height_;
};

// Diffuses one row of a picture at least two pixels wide and high, the
// error spread as error_rows.h says: the last row and column get what a
// row or column within would, not the error piled up for the rows below.
template <typename ColorAt>
void diffuse_row(const ColorAt& color_at, std::size_t y, bool left_to_right,
                 const NearestPlaneColor& nearest, const LinearOf& linear_of,
                 ErrorRows& errors, std::size_t width, std::uint8_t* indices) {
  for (std::size_t n = 0; n < width; ++n) {
    const std::size_t x = left_to_right ? n : width - 1 - n;
    // The whole error is carried on, so that the area gets its light.
    // (Clamping what is carried to the gamut loses it: a flat sRGB gray
    // 128 would come out a quarter white, not the 21.6 % its light
    // needs.)
    const Linear wanted = linear_of(color_at(y, x)) + errors.waiting(x);
    const int code = nearest(wanted);
    if (indices != nullptr) indices[x] = static_cast<std::uint8_t>(code);
    errors.pass_on(wanted - light_of(code), x, n == 0, left_to_right);
  }
  errors.next_row();
}

// A picture one pixel wide or high is a line: all the error goes to the
// next pixel, so that the line as a whole keeps its light to within one
// pixel's.
template <typename ColorAt>
void diffuse_line(const ColorAt& color_at, const Picture& picture,
                  const NearestPlaneColor& nearest, const LinearOf& linear_of,
                  std::uint8_t* indices) {
  Linear carry{0, 0, 0};
  for (std::size_t y = 0; y < picture.height; ++y) {
    for (std::size_t x = 0; x < picture.width; ++x) {
      const Linear wanted = linear_of(color_at(y, x)) + carry;
      const int code = nearest(wanted);
      indices[y * picture.width + x] = static_cast<std::uint8_t>(code);
      carry = wanted - light_of(code);
    }
  }
}

// A fixed pattern of errors, each from -1/2 to 1/2 of a pixel's light
// and exact in float, that the first lead row starts from: with no error
// at all, every pixel of a flat dark color would reach its first lit
// pixel's worth together, and the rows would light in lines.
std::vector<Linear> seed_errors(std::size_t width) {
  std::vector<Linear> errors(width);
  std::uint32_t state = 0x9e3779b9u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state >> 16) / 65536.0f - 0.5f;
  };
  for (Linear& e : errors) e = {next(), next(), next()};
  return errors;
}

template <typename ColorAt>
void diffuse(const ColorAt& color_at, const Picture& picture,
             std::uint8_t* indices) {
  const NearestPlaneColor nearest;
  const LinearOf linear_of;
  if (picture.width == 1 || picture.height == 1) {
    diffuse_line(color_at, picture, nearest, linear_of, indices);
    return;
  }
  const RowOrder order(picture.height);
  ErrorRows errors(seed_errors(picture.width));
  for (std::size_t n = 0; n < order.rows(); ++n) {
    const std::size_t y = order.picture_row(n);
    diffuse_row(color_at, y, order.left_to_right(n), nearest, linear_of,
                errors, picture.width,
                order.kept(n) ? indices + y * picture.width : nullptr);
  }
}

}  // namespace

std::vector<Rgb> plane_palette() {
  std::vector<Rgb> palette;
  for (int code = 0; code < kPlaneColors; ++code) {
    palette.push_back(plane_color(static_cast<base::ColorCode>(code)));
  }
  return palette;
}

IndexedColors diffuse_onto_planes(const Picture& picture) {
  const std::size_t pixels = picture.width * picture.height;
  assert(picture.indexed() ? picture.indices.size() == pixels
                           : picture.rgb.size() == 3 * pixels);
  IndexedColors result{plane_palette(), std::vector<std::uint8_t>(pixels)};
  if (pixels == 0) return result;
  if (picture.indexed()) {
    diffuse(
        [&](std::size_t y, std::size_t x) {
          return picture.palette[picture.indices[y * picture.width + x]];
        },
        picture, result.indices.data());
  } else {
    diffuse(
        [&](std::size_t y, std::size_t x) {
          const std::uint8_t* p = &picture.rgb[3 * (y * picture.width + x)];
          return Rgb{p[0], p[1], p[2]};
        },
        picture, result.indices.data());
  }
  return result;
}

}  // namespace indexing

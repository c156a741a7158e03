#include "dither/diffusion.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "base/cielab.h"
#include "base/color_code.h"
#include "color/float_lab.h"
#include "device_light.h"
#include "dither/error_rows.h"
#include "dither/plane_device.h"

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

// A row of sRGB's matrix (base::xyz) over the white's X, Y or Z.
constexpr std::array<float, 3> over_white(double base::Xyz::*xyz) {
  const auto of = [xyz](double r, double g, double b) {
    return float(base::xyz(r, g, b).*xyz / (base::kWhite.*xyz));
  };
  return {of(1, 0, 0), of(0, 1, 0), of(0, 0, 1)};
}

// The plane color nearest to `wanted`, which may lie outside the gamut:
// judged by CIELAB Delta E for the wanted color brought into the gamut
// (its coordinates in the device's basis each clamped to 0 to 1),
// where the distances compare colors the planes could show. Ties go to the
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
class NearestPlaneColor {
 public:
  explicit NearestPlaneColor(const std::array<Linear, kPlaneColors>& lights)
      : basis_(lights) {
    for (int code = 0; code < kPlaneColors; ++code) {
      const Linear light = lights[static_cast<std::size_t>(code)];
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
    const Linear x = basis_.coordinates(wanted);
    const int off = (x.r <= kOff ? base::kRedBit : 0) |
                    (x.g <= kOff ? base::kGreenBit : 0) |
                    (x.b <= kOff ? base::kBlueBit : 0);
    const int on = (x.r >= kOn ? base::kRedBit : 0) |
                   (x.g >= kOn ? base::kGreenBit : 0) |
                   (x.b >= kOn ? base::kBlueBit : 0);
    // Every primary decided: no need of Lab (in the darkest and lightest
    // areas, most pixels).
    if ((off | on) == kAllBits) return on;
    const Linear in = basis_.light(
        {std::clamp(x.r, 0.0f, 1.0f), std::clamp(x.g, 0.0f, 1.0f),
         std::clamp(x.b, 0.0f, 1.0f)});
    const float r = std::clamp(in.r, 0.0f, 1.0f);
    const float g = std::clamp(in.g, 0.0f, 1.0f);
    const float b = std::clamp(in.b, 0.0f, 1.0f);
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

  // A color's coordinates in the device's own basis: its black K and the
  // way from K to each primary, the color K + x.r (red - K) + x.g (green
  // - K) + x.b (blue - K). For the corners, the color's own light.
  class Basis {
   public:
    explicit Basis(const std::array<Linear, kPlaneColors>& lights)
        : black_(lights[0]) {
      const Linear axes[3] = {lights[base::kRedBit] - black_,
                              lights[base::kGreenBit] - black_,
                              lights[base::kBlueBit] - black_};
      double m[3][3];  // the axes as columns
      for (int c = 0; c < 3; ++c) {
        m[0][c] = axes[c].r;
        m[1][c] = axes[c].g;
        m[2][c] = axes[c].b;
      }
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) to_light_[i][j] = static_cast<float>(m[i][j]);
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
      // Primaries that span no volume (a device refused before it gets
      // here) leave the coordinates zero: the Lab choice decides alone.
      if (determinant == 0) return;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          to_coordinates_[i][j] =
              static_cast<float>(cofactor(j, i) / determinant);
        }
      }
    }

    Linear coordinates(const Linear& light) const {
      return times(to_coordinates_, light - black_);
    }
    Linear light(const Linear& coordinates) const {
      return black_ + times(to_light_, coordinates);
    }

   private:
    using Matrix = std::array<std::array<float, 3>, 3>;
    static Linear times(const Matrix& m, const Linear& v) {
      return {m[0][0] * v.r + m[0][1] * v.g + m[0][2] * v.b,
              m[1][0] * v.r + m[1][1] * v.g + m[1][2] * v.b,
              m[2][0] * v.r + m[2][1] * v.g + m[2][2] * v.b};
    }

    Linear black_;
    Matrix to_light_{}, to_coordinates_{};
  };

  static constexpr int kSteps = 4096;
  // The rows of sRGB's matrix over the white's XYZ.
  static constexpr std::array<float, 3> kX = over_white(&base::Xyz::x);
  static constexpr std::array<float, 3> kY = over_white(&base::Xyz::y);
  static constexpr std::array<float, 3> kZ = over_white(&base::Xyz::z);
  std::array<std::array<float, 3>, kPlaneColors> weights_;
  std::array<float, kPlaneColors> constants_;
  std::array<float, kSteps + 1> f_;
  Basis basis_;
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

// The eight colors' light, by code.
using Lights = std::array<Linear, kPlaneColors>;

// Diffuses one row of a picture at least two pixels wide and high, the
// error spread as error_rows.h says: the last row and column get what a
// row or column within would, not the error piled up for the rows below.
void diffuse_row(const float* linear, bool left_to_right,
                 const NearestPlaneColor& nearest, const Lights& lights,
                 ErrorRows& errors, std::size_t width, std::uint8_t* indices) {
  for (std::size_t n = 0; n < width; ++n) {
    const std::size_t x = left_to_right ? n : width - 1 - n;
    // The whole error is carried on, so that the area gets its light.
    // (Clamping what is carried to the gamut loses it: a flat sRGB gray
    // 128 would come out a quarter white, not the 21.6 % its light
    // needs.)
    const Linear wanted =
        Linear{linear[3 * x], linear[3 * x + 1], linear[3 * x + 2]} +
        errors.waiting(x);
    const int code = nearest(wanted);
    if (indices != nullptr) indices[x] = static_cast<std::uint8_t>(code);
    errors.pass_on(wanted - lights[static_cast<std::size_t>(code)], x, n == 0,
                   left_to_right);
  }
  errors.next_row();
}

// A picture one pixel wide or high is a line: all the error goes to the
// next pixel, so that the line as a whole keeps its light to within one
// pixel's.
void diffuse_line(WantedRows& rows, const Picture& picture,
                  const NearestPlaneColor& nearest, const Lights& lights,
                  std::uint8_t* indices) {
  std::vector<float> linear(3 * picture.width);
  Linear carry{0, 0, 0};
  for (std::size_t y = 0; y < picture.height; ++y) {
    rows.row(y, linear.data());
    for (std::size_t x = 0; x < picture.width; ++x) {
      const Linear wanted =
          Linear{linear[3 * x], linear[3 * x + 1], linear[3 * x + 2]} + carry;
      const int code = nearest(wanted);
      indices[y * picture.width + x] = static_cast<std::uint8_t>(code);
      carry = wanted - lights[static_cast<std::size_t>(code)];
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

void diffuse(const Picture& picture, const PlaneDevice& device,
             std::uint8_t* indices) {
  Lights lights;
  const auto shown = device_light(device);
  for (std::size_t code = 0; code < lights.size(); ++code)
    lights[code] = {shown[code][0], shown[code][1], shown[code][2]};
  const NearestPlaneColor nearest(lights);
  WantedRows rows(picture, device);
  if (picture.width == 1 || picture.height == 1) {
    diffuse_line(rows, picture, nearest, lights, indices);
    return;
  }
  const RowOrder order(picture.height);
  ErrorRows errors(seed_errors(picture.width));
  std::vector<float> linear(3 * picture.width);
  for (std::size_t n = 0; n < order.rows(); ++n) {
    const std::size_t y = order.picture_row(n);
    rows.row(y, linear.data());
    diffuse_row(linear.data(), order.left_to_right(n), nearest, lights, errors,
                picture.width,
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
  return diffuse_onto_planes(picture, ideal_device());
}

IndexedColors diffuse_onto_planes(const Picture& picture,
                                  const PlaneDevice& device) {
  const std::size_t pixels = picture.width * picture.height;
  assert(picture.indexed() ? picture.indices.size() == pixels
                           : picture.rgb.size() == 3 * pixels);
  IndexedColors result{plane_palette(), std::vector<std::uint8_t>(pixels)};
  if (pixels == 0) return result;
  diffuse(picture, device, result.indices.data());
  return result;
}

}  // namespace indexing

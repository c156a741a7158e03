#include "indexing/diffusion.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <limits>

#include "base/cielab.h"
#include "base/color_code.h"
#include "indexing/float_lab.h"

namespace indexing {

namespace {

constexpr int kPlaneColors = 8;
constexpr int kAllBits = base::kRedBit | base::kGreenBit | base::kBlueBit;

// The error is carried in linear light, where the planes' light adds, so
// that a dark area gets as few lit pixels as its light needs; carried in
// sRGB values it would come out too light.
struct Linear {
  float r, g, b;
};

Rgb plane_color(base::ColorCode code) {
  const auto full = [&](base::ColorCode bit) {
    return static_cast<std::uint8_t>((code & bit) != 0 ? 255 : 0);
  };
  return {full(base::kRedBit), full(base::kGreenBit), full(base::kBlueBit)};
}

// Into the light the planes can give, none to full.
Linear within_gamut(const Linear& c) {
  return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
          std::clamp(c.b, 0.0f, 1.0f)};
}

// The plane color nearest to `wanted`, which may lie outside the gamut:
// judged in Lab for the wanted color brought into it, where the distances
// compare colors the planes could show. Ties go to the lowest code, the
// same on every machine since the Lab values are.
//
// A primary of which no light or less is wanted is never lit, and one of
// which full light or more is wanted always is: Lab weighs lightness most,
// and would otherwise pay one primary's error with a color that lights
// another that nothing asks for (a blue with a little green got white
// pixels, a tenth of them red), whose error then only grows. So each
// primary's error stays within about one pixel's light.
class NearestPlaneColor {
 public:
  NearestPlaneColor() {
    for (int code = 0; code < kPlaneColors; ++code) {
      lab_[code] = to_lab(plane_color(static_cast<base::ColorCode>(code)));
    }
    for (int i = 0; i <= kRootSteps; ++i) {
      roots_[i] =
          static_cast<float>(i == 0 ? 0 : cube_root(double(i) / kRootSteps));
    }
  }
  base::ColorCode operator()(const Linear& wanted) const {
    const int off = (wanted.r <= 0 ? base::kRedBit : 0) |
                    (wanted.g <= 0 ? base::kGreenBit : 0) |
                    (wanted.b <= 0 ? base::kBlueBit : 0);
    const int on = (wanted.r >= 1 ? base::kRedBit : 0) |
                   (wanted.g >= 1 ? base::kGreenBit : 0) |
                   (wanted.b >= 1 ? base::kBlueBit : 0);
    // Every primary decided: no need of Lab (in the darkest and lightest
    // areas, most pixels).
    if ((off | on) == kAllBits) return static_cast<base::ColorCode>(on);
    const FloatLab lab = lab_of(within_gamut(wanted));
    base::ColorCode best = 0;
    float best_distance = std::numeric_limits<float>::infinity();
    for (int code = 0; code < kPlaneColors; ++code) {
      if ((code & off) != 0 || (code & on) != on) continue;
      const float d = distance_squared(lab, lab_[code]);
      if (d < best_distance) {
        best_distance = d;
        best = static_cast<base::ColorCode>(code);
      }
    }
    return best;
  }

 private:
  // Lab of a color within the gamut, with CIELAB's cube root interpolated
  // in a table: a pixel's Lab is most of the work, and the plane colors
  // lie far enough apart that the table's error, below 0.01 in Delta E,
  // can only matter between two candidates all but equally near.
  FloatLab lab_of(const Linear& c) const {
    const auto root = [this](double t) {
      const double at = t * kRootSteps;
      const int i = std::min(static_cast<int>(at), kRootSteps - 1);
      return roots_[i] + (at - i) * (roots_[i + 1] - roots_[i]);
    };
    const base::Lab lab = base::cielab(c.r, c.g, c.b, root);
    return {static_cast<float>(lab.l), static_cast<float>(lab.a),
            static_cast<float>(lab.b)};
  }

  static constexpr int kRootSteps = 4096;
  std::array<FloatLab, kPlaneColors> lab_;
  std::array<float, kRootSteps + 1> roots_;
};

// linear_light's values at hand, for a lookup in the innermost loop.
class LinearOf {
 public:
  LinearOf() {
    for (int v = 0; v < 256; ++v)
      table_[v] = linear_light(static_cast<std::uint8_t>(v));
  }
  Linear operator()(Rgb color) const {
    return {table_[color.r], table_[color.g], table_[color.b]};
  }

 private:
  std::array<float, 256> table_;
};

// A plane color's light: each primary on or off.
Linear light_of(base::ColorCode code) {
  return {(code & base::kRedBit) != 0 ? 1.0f : 0.0f,
          (code & base::kGreenBit) != 0 ? 1.0f : 0.0f,
          (code & base::kBlueBit) != 0 ? 1.0f : 0.0f};
}

// The errors waiting for the pixels of one row.
class ErrorRow {
 public:
  explicit ErrorRow(std::size_t width) : errors_(width, Linear{0, 0, 0}) {}
  std::ptrdiff_t width() const {
    return static_cast<std::ptrdiff_t>(errors_.size());
  }
  const Linear& at(std::ptrdiff_t x) const {
    assert(x >= 0 && x < width());
    return errors_[static_cast<std::size_t>(x)];
  }
  void add(std::ptrdiff_t x, const Linear& error, float weight) {
    assert(x >= 0 && x < width());
    Linear& e = errors_[static_cast<std::size_t>(x)];
    e.r += error.r * weight;
    e.g += error.g * weight;
    e.b += error.b * weight;
  }
  void clear() { std::fill(errors_.begin(), errors_.end(), Linear{0, 0, 0}); }

 private:
  std::vector<Linear> errors_;
};

// Floyd and Steinberg's shares of the error, 7, 3, 5 and 1 sixteenths, to
// the pixel ahead and the three below. At the edges the error goes to the
// neighbours there are, in the same proportions, so that the border (all
// of a picture one row or one column high) keeps its light too.
void spread(const Linear& error, std::ptrdiff_t x, std::ptrdiff_t step,
            bool below, ErrorRow& this_row, ErrorRow& next_row) {
  const std::ptrdiff_t width = this_row.width();
  const bool ahead = x + step >= 0 && x + step < width;
  const bool behind = x - step >= 0 && x - step < width;
  const int total = (ahead ? 7 : 0) + (below ? 5 : 0) +
                    (below && behind ? 3 : 0) + (below && ahead ? 1 : 0);
  if (total == 0) return;  // the picture's last pixel, or its only one
  const float unit = 1.0f / static_cast<float>(total);
  if (ahead) this_row.add(x + step, error, 7 * unit);
  if (below) {
    next_row.add(x, error, 5 * unit);
    if (behind) next_row.add(x - step, error, 3 * unit);
    if (ahead) next_row.add(x + step, error, unit);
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

// Rows are scanned alternately left to right and right to left
// (serpentine), so that the error does not pile up along one side into
// diagonal streaks.
IndexedColors diffuse_onto_planes(const Picture& picture) {
  const std::size_t pixels = picture.width * picture.height;
  assert(picture.indexed() ? picture.indices.size() == pixels
                           : picture.rgb.size() == 3 * pixels);
  const auto color_at = [&](std::size_t i) -> Rgb {
    if (picture.indexed()) return picture.palette[picture.indices[i]];
    return {picture.rgb[3 * i], picture.rgb[3 * i + 1], picture.rgb[3 * i + 2]};
  };
  const NearestPlaneColor nearest;
  const LinearOf linear_of;
  IndexedColors result{plane_palette(), std::vector<std::uint8_t>(pixels)};
  ErrorRow this_row(picture.width), next_row(picture.width);
  const auto width = static_cast<std::ptrdiff_t>(picture.width);
  for (std::size_t y = 0; y < picture.height; ++y) {
    const std::ptrdiff_t step = y % 2 == 0 ? 1 : -1;
    std::ptrdiff_t x = step == 1 ? 0 : width - 1;
    for (std::ptrdiff_t n = 0; n < width; ++n, x += step) {
      const std::size_t i = y * picture.width + static_cast<std::size_t>(x);
      const Linear own = linear_of(color_at(i));
      const Linear& carried = this_row.at(x);
      const Linear wanted = {own.r + carried.r, own.g + carried.g,
                             own.b + carried.b};
      // The whole error is carried on, so that the area gets its light.
      // (Clamping what is carried to the gamut loses it: a flat sRGB gray
      // 128 would come out a quarter white, not the 21.6 % its light
      // needs.)
      const base::ColorCode code = nearest(wanted);
      result.indices[i] = code;
      const Linear shown = light_of(code);
      const Linear error = {wanted.r - shown.r, wanted.g - shown.g,
                            wanted.b - shown.b};
      spread(error, x, step, y + 1 < picture.height, this_row, next_row);
    }
    std::swap(this_row, next_row);
    next_row.clear();
  }
  return result;
}

}  // namespace indexing

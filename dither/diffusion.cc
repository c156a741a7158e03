#include "dither/diffusion.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <memory>

#include "base/cielab.h"
#include "base/color_code.h"
#include "color/float_lab.h"
#include "device_light.h"
#include "nearest_plane_color.h"
#include "dither/error_rows.h"
#include "dither/plane_device.h"
#include "dither/row_diffusion.h"

// Built with floating-point contraction off (CMakeLists.txt): a fused
// multiply-add rounds once where a multiplication and an addition round
// twice, and the indices must be the same on machines that have it.

namespace indexing {

namespace {

// The error is carried in linear light (error_rows.h), where the planes'
// light adds, so that a dark area gets as few lit pixels as its light
// needs; carried in sRGB values it would come out too light.

Rgb plane_color(base::ColorCode code) {
  const auto full = [&](base::ColorCode bit) {
    return static_cast<std::uint8_t>((code & bit) != 0 ? 255 : 0);
  };
  return {full(base::kRedBit), full(base::kGreenBit), full(base::kBlueBit)};
}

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
template <bool kCorners>
void diffuse_row(const Lanes* linear, bool left_to_right,
                 NearestPlaneColor& nearest,
                 const std::array<Lanes, kPlaneColors>& lights,
                 ErrorRows& errors, std::uint8_t* codes) {
  // The whole error is carried on, so that the area gets its light.
  // (Clamping what is carried to the gamut loses it: a flat sRGB gray 128
  // would come out a quarter white, not the 21.6 % its light needs.)
  errors.run_row(
      left_to_right,
      [&](std::size_t x, const Lanes& waiting, Lanes& error, Lanes& half) {
        const Lanes wanted = linear[x] + waiting;
        // Every candidate's half error, made while the code is looked up,
        // so that the next pixel waits on one load after it.
        Lanes halves[kPlaneColors];
        for (std::size_t code = 0; code < kPlaneColors; ++code)
          halves[code] = (wanted - lights[code]) * 0.5f;
        const int code = nearest.predicted<kCorners>(wanted);
        if (code < 0) [[unlikely]]
          return false;
        codes[x] = static_cast<std::uint8_t>(code);
        half = halves[code];
        error = wanted - lights[static_cast<std::size_t>(code)];
        return true;
      },
      [&](std::size_t x, const Lanes& waiting) {
        const Lanes wanted = linear[x] + waiting;
        const int code = nearest.chosen<kCorners>(wanted);
        codes[x] = static_cast<std::uint8_t>(code);
        return wanted - lights[static_cast<std::size_t>(code)];
      });
}

// A picture one pixel wide or high is a line: all the error goes to the
// next pixel, so that the line as a whole keeps its light to within one
// pixel's.
void diffuse_line(WantedRows& rows, const Picture& picture,
                  NearestPlaneColor& nearest, const Lights& lights,
                  std::uint8_t* indices) {
  std::vector<float> linear(3 * picture.width);
  Linear carry{0, 0, 0};
  for (std::size_t y = 0; y < picture.height; ++y) {
    rows.row(y, linear.data());
    for (std::size_t x = 0; x < picture.width; ++x) {
      const Linear wanted =
          Linear{linear[3 * x], linear[3 * x + 1], linear[3 * x + 2]} + carry;
      const int code = nearest.corners() ? nearest.chosen<true>(lanes(wanted))
                                         : nearest.chosen<false>(lanes(wanted));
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

Lights lights_of(const PlaneDevice& device) {
  Lights lights;
  const auto shown = device_light(device);
  for (std::size_t code = 0; code < lights.size(); ++code)
    lights[code] = {shown[code][0], shown[code][1], shown[code][2]};
  return lights;
}

}  // namespace

// The diffusion of a picture at least two pixels wide and high, a row of
// RowOrder's at a time, from the row's wanted light.
class Diffuser {
 public:
  Diffuser(std::size_t width, std::size_t height, const PlaneDevice& device)
      : width_(width),
        lights_(lights_of(device)),
        nearest_(lights_),
        order_(height),
        errors_(seed_errors(width)),
        linear_lanes_(width),
        dropped_(width) {
    for (std::size_t code = 0; code < lights_.size(); ++code)
      light_lanes_[code] = lanes(lights_[code]);
  }

  const RowOrder& order() const { return order_; }

  // Row n of the order, whose light is `linear` (three floats a pixel),
  // its codes into `indices`, the whole picture's.
  void row(std::size_t n, const float* linear, std::uint8_t* indices) {
    for (std::size_t x = 0; x < width_; ++x) {
      linear_lanes_[x] =
          Lanes{linear[3 * x], linear[3 * x + 1], linear[3 * x + 2], 0};
    }
    // A lead row's codes are dropped.
    std::uint8_t* codes = order_.kept(n)
                              ? indices + order_.picture_row(n) * width_
                              : dropped_.data();
    if (nearest_.corners()) {
      diffuse_row<true>(linear_lanes_.data(), order_.left_to_right(n),
                        nearest_, light_lanes_, errors_, codes);
    } else {
      diffuse_row<false>(linear_lanes_.data(), order_.left_to_right(n),
                         nearest_, light_lanes_, errors_, codes);
    }
  }

 private:
  std::size_t width_;
  Lights lights_;
  NearestPlaneColor nearest_;
  RowOrder order_;
  ErrorRows errors_;
  std::array<Lanes, kPlaneColors> light_lanes_;
  std::vector<Lanes> linear_lanes_;
  std::vector<std::uint8_t> dropped_;
};

namespace {

void diffuse(const Picture& picture, const PlaneDevice& device,
             std::uint8_t* indices) {
  WantedRows rows(picture, device);
  if (picture.width == 1 || picture.height == 1) {
    const Lights lights = lights_of(device);
    NearestPlaneColor nearest(lights);
    diffuse_line(rows, picture, nearest, lights, indices);
    return;
  }
  Diffuser diffuser(picture.width, picture.height, device);
  std::vector<float> linear(3 * picture.width);
  for (std::size_t n = 0; n < diffuser.order().rows(); ++n) {
    rows.row(diffuser.order().picture_row(n), linear.data());
    diffuser.row(n, linear.data(), indices);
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

RowDiffusion::RowDiffusion(std::size_t width, std::size_t height,
                           const PlaneDevice& device, std::uint8_t* indices)
    : width_(width), height_(height), device_(device), indices_(indices) {
  assert(width > 0 && height > 0);
  if (width == 1 || height == 1) {
    line_.width = width;
    line_.height = height;
    line_.rgb.reserve(3 * width * height);
    return;
  }
  diffuser_ = std::make_unique<Diffuser>(width, height, device);
  lead_ = std::min(height, RowOrder::kLeadRows + 1);
  first_rows_.reserve(3 * width * lead_);
  linear_.resize(3 * width);
}

RowDiffusion::~RowDiffusion() = default;

void RowDiffusion::add_row(const std::uint8_t* rgb) {
  assert(rows_ < height_);
  const std::size_t y = rows_++;
  if (!diffuser_) {
    line_.rgb.insert(line_.rgb.end(), rgb, rgb + 3 * width_);
    if (rows_ == height_) diffuse(line_, device_, indices_);
    return;
  }
  if (y >= lead_) {
    wanted_light(device_, rgb, width_, linear_.data());
    diffuser_->row(RowOrder::kLeadRows + y, linear_.data(), indices_);
    return;
  }
  // The lead-in diffuses rows mirrored from the first ones before the
  // first: they wait until all of them are here.
  first_rows_.insert(first_rows_.end(), rgb, rgb + 3 * width_);
  if (rows_ < lead_) return;
  for (std::size_t n = 0; n < RowOrder::kLeadRows + lead_; ++n) {
    const std::size_t from = diffuser_->order().picture_row(n);
    wanted_light(device_, &first_rows_[3 * width_ * from], width_,
                 linear_.data());
    diffuser_->row(n, linear_.data(), indices_);
  }
  first_rows_ = {};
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

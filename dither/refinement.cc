#include "dither/refinement.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/cielab.h"
#include "base/color_code.h"
#include "color/float_lab.h"
#include "device_light.h"
#include "dither/plane_device.h"

// Built with floating-point contraction off (CMakeLists.txt), as the
// weights below must come out the same on every machine.

namespace indexing {

namespace {

// The widest blur's reach: the arrays' margin.
constexpr int kRadius = 4;

// Two blurs, Gaussians of sigma 1 and 2 pixels sampled over 2 sigma in
// integers (along each axis; a pixel's weight is the product of its two):
// the nearer view keeps the dots fine, the farther the tones smooth.
struct Blur {
  int radius;
  std::array<std::int64_t, 2 * kRadius + 1> axis;  // 2 radius + 1 of them
  constexpr std::int64_t axis_sum() const {
    std::int64_t sum = 0;
    for (const std::int64_t w : axis) sum += w;
    return sum;
  }
  constexpr std::int64_t weight(int dx, int dy) const {
    if (dx < -radius || dx > radius || dy < -radius || dy > radius) return 0;
    return axis[static_cast<std::size_t>(dx + radius)] *
           axis[static_cast<std::size_t>(dy + radius)];
  }
};

constexpr std::array<Blur, 2> kBlurs = {
    {{2, {2, 10, 16, 10, 2}}, {4, {2, 5, 10, 14, 16, 14, 10, 5, 2}}}};
// The squared errors' weights in the sum: the farther view five times the
// nearer (the best of 1, 2.5, 5 and 10 at sigma 1 and 2 together, by
// bench/photo_score on 30 photographs).
constexpr std::array<double, 2> kFormScale = {0.05, 0.25};

// A primary fully lit, in the residuals' unit before the blur: with the
// blurs' weights and the forms' bound below, every sum fits in 64 bits.
constexpr std::int64_t kLight = 1 << 10;
// The quadratic forms are scaled (kFormScale) so that the darkest colors'
// (about 2^22 in Delta E squared per light squared) come within this
// bound, and each blur's also by the square of the first blur's weights'
// sum over its own, as its residuals grow with that sum; the bound holds
// at the picture's corners, where the forms grow.
constexpr std::int64_t kMaxWeight = std::int64_t{1} << 20;

struct Channels {
  std::int64_t r, g, b;
};

// A residual: within kLight times the blur's weights, 2^23.
struct Residual {
  std::int32_t r, g, b;
};

// A symmetric 3 x 3 matrix over (red, green, blue), within kMaxWeight.
struct Symmetric {
  std::int32_t rr, gg, bb, rg, rb, gb;
  Channels times(const Channels& d) const {
    return {rr * d.r + rg * d.g + rb * d.b, rg * d.r + gg * d.g + gb * d.b,
            rb * d.r + gb * d.g + bb * d.b};
  }
};

std::int64_t dot(const Channels& x, const Channels& y) {
  return x.r * y.r + x.g * y.g + x.b * y.b;
}

// The light of the eight colors, `unit` of a color's light to each of
// its units. Where every primary is fully on or off (the corners) the
// light is 1 a lit primary and the unit kLight: a swap changes a primary
// by 1 at most, and its gain is a sum that fits in 64 bits. For a device,
// the light is to 1/kLight and the unit 1: its swaps change the light
// kLight times as much, past what the sums' bound allows, so their gains
// are summed in double, in a fixed order, the same on every machine.
struct Lights {
  std::array<Channels, 8> of;
  std::int64_t unit;
  bool whole() const { return unit == kLight; }  // each 0 or 1
};

Lights lights_of(const PlaneDevice& device) {
  const auto light = device_light(device);
  Lights lights{{}, kLight};
  for (std::size_t code = 0; code < 8; ++code) {
    for (const float v : light[code]) {
      if (v != 0 && v != 1) lights.unit = 1;
    }
  }
  for (std::size_t code = 0; code < 8; ++code) {
    const auto in_unit = [&](int k) {
      return std::llround(double(light[code][static_cast<std::size_t>(k)]) *
                          double(kLight / lights.unit));
    };
    lights.of[code] = {in_unit(0), in_unit(1), in_unit(2)};
  }
  return lights;
}

// CIELAB's f', the slope of its cube root, at t >= 0.
double lab_f_slope(double t) {
  constexpr double delta = base::kLabDelta;
  return t > delta * delta * delta ? cube_root(t) / (3 * t)
                                   : 1 / (3 * delta * delta);
}

// How much more than a* and b* a difference of lightness counts in the
// error: 1.3, the best of 1, 1.2, 1.3, 1.4, 1.6 and 2 at sigma 1 and 2
// after two passes on the 21 photographs of bench/photographs.py (1.2 to
// 1.4 within 0.01 of one another; 2, which the scores' own plain Delta E
// is farthest from, 0.18 / 0.08 worse).
constexpr double kLightnessWeight = 1.3;

// The square of the lightness-weighted Delta E that a small change of
// linear light about `light` makes, as a quadratic form: J^T diag(w^2, 1,
// 1) J, J the Jacobian of CIELAB and w kLightnessWeight.
std::array<std::array<double, 3>, 3> delta_e_form(const double light[3]) {
  const auto components = [](const base::Xyz& v) {
    return std::array<double, 3>{v.x, v.y, v.z};
  };
  const std::array<double, 3> xyz =
      components(base::xyz(light[0], light[1], light[2]));
  const std::array<double, 3> white = components(base::kWhite);
  // sRGB's matrix, a primary's column at a time.
  const std::array<double, 3> columns[3] = {components(base::xyz(1, 0, 0)),
                                            components(base::xyz(0, 1, 0)),
                                            components(base::xyz(0, 0, 1))};
  double slope[3][3];  // d f(X / Xn) / d rgb, for X, Y, Z
  for (int k = 0; k < 3; ++k) {
    const double s = lab_f_slope(xyz[k] / white[k]) / white[k];
    for (int c = 0; c < 3; ++c) slope[k][c] = s * columns[c][k];
  }
  double jacobian[3][3];
  for (int c = 0; c < 3; ++c) {
    jacobian[0][c] = kLightnessWeight * 116 * slope[1][c];
    jacobian[1][c] = 500 * (slope[0][c] - slope[1][c]);
    jacobian[2][c] = 200 * (slope[1][c] - slope[2][c]);
  }
  std::array<std::array<double, 3>, 3> form{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) form[i][j] += jacobian[k][i] * jacobian[k][j];
    }
  }
  return form;
}

// One entry of a swap's window: where, by the padded index, and the
// difference of the two pixels' blur weights there.
struct WindowEntry {
  std::ptrdiff_t offset;
  std::int64_t weight;
};

// The neighbours a pixel swaps with: right, below, below right and below
// left, so that each pair is looked at once a pass.
constexpr std::array<std::array<int, 2>, 4> kPartners = {
    {{1, 0}, {0, 1}, {1, 1}, {-1, 1}}};

// Rows are refined in bands; two bands with one between them touch no
// pixel in common (a band's swaps reach kRadius + 1 rows beyond it).
constexpr std::size_t kBandRows = 32;
static_assert(kBandRows > 2 * (kRadius + 1));

std::int64_t square(std::int64_t x) { return x * x; }

// work(0) to work(tasks - 1), each once, on up to `threads` threads of
// which this is one; back when all are done. What a task throws (memory
// running out) is thrown here once every thread has stopped.
template <typename Work>
void in_parallel(std::size_t tasks, unsigned threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::exception_ptr failure;
  const auto take = [&] {
    try {
      for (std::size_t n = next.fetch_add(1); n < tasks; n = next.fetch_add(1))
        work(n);
    } catch (...) {
      next = tasks;
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(threads);
    for (std::size_t t = 1; t < std::min<std::size_t>(threads, tasks); ++t)
      helpers.emplace_back(take);
  } catch (const std::exception&) {
    // A thread the system can't give (or the memory for one) leaves its
    // tasks to the others.
  }
  take();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// One blur's view of the planes against the photograph.
struct View {
  const Blur* blur;
  // Padded by kRadius all round; the forms are zero there, so that a
  // window reaching past the picture needs no test.
  std::vector<Residual> residuals;
  std::vector<Symmetric> forms;
  std::vector<Channels> products;  // each form times its residual
  std::array<std::vector<WindowEntry>, kPartners.size()> windows;
};

class Refiner {
 public:
  Refiner(const Picture& picture, const PlaneDevice& device,
          std::vector<std::uint8_t>& indices)
      : width_(picture.width),
        height_(picture.height),
        padded_width_(picture.width + 2 * kRadius),
        indices_(indices),
        lights_(lights_of(device)) {
    in_parallel(kBlurs.size(), static_cast<unsigned>(kBlurs.size()),
                [&](std::size_t v) {
                  View& view = views_[v];
                  view.blur = &kBlurs[v];
                  for (std::size_t n = 0; n < kPartners.size(); ++n) {
                    view.windows[n] =
                        window(*view.blur, kPartners[n][0], kPartners[n][1]);
                  }
                  // Residuals grow with the blur's weights, squared
                  // errors by their square: each view is brought to the
                  // first's unit.
                  const double ratio = double(square(kBlurs[0].axis_sum())) /
                                       double(square(view.blur->axis_sum()));
                  measure(picture, device, view,
                          kFormScale[v] * ratio * ratio);
                });
  }

  // Swaps in the bands of one parity, then the other, each band on
  // whichever thread takes it.
  void pass(unsigned threads) {
    const std::size_t bands = (height_ + kBandRows - 1) / kBandRows;
    for (std::size_t parity = 0; parity < 2; ++parity) {
      in_parallel((bands + 1 - parity) / 2, threads, [&](std::size_t n) {
        const std::size_t band = 2 * n + parity;
        refine_band(band * kBandRows,
                    std::min(height_, (band + 1) * kBandRows));
      });
    }
  }

 private:
  std::size_t padded(std::size_t x, std::size_t y) const {
    return (y + kRadius) * padded_width_ + x + kRadius;
  }

  // The entries where the pixel's weight and its partner's differ.
  std::vector<WindowEntry> window(const Blur& blur, int partner_x,
                                  int partner_y) const {
    std::vector<WindowEntry> entries;
    for (int dy = -blur.radius; dy <= blur.radius + 1; ++dy) {
      for (int dx = -blur.radius - 1; dx <= blur.radius + 1; ++dx) {
        const std::int64_t weight =
            blur.weight(dx, dy) - blur.weight(dx - partner_x, dy - partner_y);
        if (weight == 0) continue;
        entries.push_back(
            {dy * static_cast<std::ptrdiff_t>(padded_width_) + dx, weight});
      }
    }
    return entries;
  }

  // Each channel of `values` (three a pixel) blurred, the weights beyond
  // the picture left out.
  std::vector<std::int64_t> blurred(const Blur& blur,
                                    const std::vector<std::int64_t>& values) {
    std::vector<std::int64_t> across(values.size()), out(values.size());
    // Along rows (step 3, a pixel) into `across`, then along columns (step
    // a row) into `out`.
    blur_lines(blur, values.data(), across.data(), height_, width_,
               3 * width_, 3);
    blur_lines(blur, across.data(), out.data(), width_, height_, 3,
               3 * width_);
    return out;
  }

  // `lines` lines of `length` pixels, `line_step` values from one line's
  // start to the next's and `step` from a pixel to the next.
  static void blur_lines(const Blur& blur, const std::int64_t* in,
                         std::int64_t* out, std::size_t lines,
                         std::size_t length, std::size_t line_step,
                         std::size_t step) {
    const auto n = static_cast<std::ptrdiff_t>(length);
    for (std::size_t line = 0; line < lines; ++line) {
      const std::int64_t* from = in + line * line_step;
      std::int64_t* to = out + line * line_step;
      for (std::ptrdiff_t x = 0; x < n; ++x) {
        const std::ptrdiff_t first = std::max<std::ptrdiff_t>(-blur.radius, -x);
        const std::ptrdiff_t last =
            std::min<std::ptrdiff_t>(blur.radius, n - 1 - x);
        std::int64_t sum[3] = {0, 0, 0};
        for (std::ptrdiff_t d = first; d <= last; ++d) {
          const std::int64_t w = blur.axis[static_cast<std::size_t>(d + blur.radius)];
          const std::int64_t* v =
              from + static_cast<std::size_t>(x + d) * step;
          sum[0] += w * v[0];
          sum[1] += w * v[1];
          sum[2] += w * v[2];
        }
        std::int64_t* o = to + static_cast<std::size_t>(x) * step;
        o[0] = sum[0];
        o[1] = sum[1];
        o[2] = sum[2];
      }
    }
  }

  // The blur's weights within the picture about one coordinate.
  static std::int64_t axis_sum(const Blur& blur, std::size_t at,
                               std::size_t size) {
    std::int64_t sum = 0;
    for (int d = -blur.radius; d <= blur.radius; ++d) {
      const auto i = static_cast<std::ptrdiff_t>(at) + d;
      if (i >= 0 && i < static_cast<std::ptrdiff_t>(size))
        sum += blur.axis[static_cast<std::size_t>(d + blur.radius)];
    }
    return sum;
  }

  // The residuals (the planes' blurred light less the photograph's) and
  // each pixel's quadratic form, about the photograph's blurred color.
  void measure(const Picture& picture, const PlaneDevice& device, View& view,
               double form_scale) {
    const Blur& blur = *view.blur;
    const std::size_t pixels = width_ * height_;
    view.residuals.assign(padded_width_ * (height_ + 2 * kRadius),
                          Residual{0, 0, 0});
    view.forms.assign(view.residuals.size(), Symmetric{0, 0, 0, 0, 0, 0});
    view.products.assign(view.residuals.size(), Channels{0, 0, 0});
    // The photograph's light in units of 2^-16.
    constexpr std::int64_t kFine = 1 << 16;
    std::vector<std::int64_t> target(3 * pixels), shown(3 * pixels);
    WantedRows rows(picture, device);
    std::vector<float> linear(3 * width_);
    for (std::size_t y = 0; y < height_; ++y) {
      rows.row(y, linear.data());
      for (std::size_t x = 0; x < width_; ++x) {
        const std::size_t i = y * width_ + x;
        const Channels light = lights_.of[indices_[i]];
        const std::int64_t lit[3] = {light.r, light.g, light.b};
        for (std::size_t k = 0; k < 3; ++k) {
          target[3 * i + k] = std::llround(double(linear[3 * x + k]) * kFine);
          shown[3 * i + k] = lit[k] * lights_.unit;
        }
      }
    }
    target = blurred(blur, target);
    shown = blurred(blur, shown);
    const double whole = double(blur.axis_sum() * blur.axis_sum());
    for (std::size_t y = 0; y < height_; ++y) {
      const std::int64_t within_rows = axis_sum(blur, y, height_);
      for (std::size_t x = 0; x < width_; ++x) {
        const std::size_t i = y * width_ + x;
        std::int64_t wanted[3];
        double light[3];
        const std::int64_t within = axis_sum(blur, x, width_) * within_rows;
        for (int k = 0; k < 3; ++k) {
          // Rounded to the residuals' unit, kLight / kFine of the target's.
          constexpr std::int64_t shift = kFine / kLight;
          wanted[k] = (target[3 * i + k] + shift / 2) / shift;
          light[k] = double(target[3 * i + k]) / double(kFine * within);
        }
        const std::size_t at = padded(x, y);
        view.residuals[at] = {
            static_cast<std::int32_t>(shown[3 * i] - wanted[0]),
            static_cast<std::int32_t>(shown[3 * i + 1] - wanted[1]),
            static_cast<std::int32_t>(shown[3 * i + 2] - wanted[2])};
        // Near the edges the blur has less weight: Delta E is of the
        // blurred colors as averages, so the form grows by the square.
        const double edge = whole / double(within);
        const auto form = delta_e_form(light);
        const auto scaled = [&](int a, int b) {
          const double v = form[a][b] * edge * edge * form_scale;
          return static_cast<std::int32_t>(std::clamp<std::int64_t>(
              std::llround(v), -kMaxWeight, kMaxWeight));
        };
        view.forms[at] = {scaled(0, 0), scaled(1, 1), scaled(2, 2),
                          scaled(0, 1), scaled(0, 2), scaled(1, 2)};
        const Residual& r = view.residuals[at];
        view.products[at] = view.forms[at].times({r.r, r.g, r.b});
      }
    }
  }

  // What swapping the colors at p and q (neighbours, by the window)
  // changes in the squared error, in a unit of its own: p's light changes
  // by `d` lights' units.
  template <typename Sum>
  static Sum gain(const View& view, std::size_t p, const Channels& d,
                  std::size_t partner, std::int64_t unit) {
    const std::int64_t squares[3] = {d.r * d.r, d.g * d.g, d.b * d.b};
    const std::int64_t crosses[3] = {2 * d.r * d.g, 2 * d.r * d.b,
                                     2 * d.g * d.b};
    Sum sum = 0;
    for (const WindowEntry& e : view.windows[partner]) {
      const auto i = static_cast<std::size_t>(
          static_cast<std::ptrdiff_t>(p) + e.offset);
      const Symmetric& m = view.forms[i];
      const std::int64_t quadratic =
          m.rr * squares[0] + m.gg * squares[1] + m.bb * squares[2] +
          m.rg * crosses[0] + m.rb * crosses[1] + m.gb * crosses[2];
      const auto weight = static_cast<Sum>(e.weight);
      sum += weight * (2 * static_cast<Sum>(dot(d, view.products[i])) +
                       static_cast<Sum>(unit * e.weight) *
                           static_cast<Sum>(quadratic));
    }
    return sum;
  }

  static void apply(View& view, std::size_t p, const Channels& d,
                    std::size_t partner, std::int64_t unit) {
    for (const WindowEntry& e : view.windows[partner]) {
      const auto i = static_cast<std::size_t>(
          static_cast<std::ptrdiff_t>(p) + e.offset);
      const std::int64_t step = unit * e.weight;
      Residual& r = view.residuals[i];
      r.r += static_cast<std::int32_t>(d.r * step);
      r.g += static_cast<std::int32_t>(d.g * step);
      r.b += static_cast<std::int32_t>(d.b * step);
      const Channels u = view.forms[i].times(d);
      Channels& v = view.products[i];
      v.r += u.r * step;
      v.g += u.g * step;
      v.b += u.b * step;
    }
  }

  // Whether the swap lessens the error, both views together.
  template <typename Sum>
  bool gains(std::size_t p, const Channels& d, std::size_t partner) const {
    Sum sum = 0;
    for (const View& view : views_)
      sum += gain<Sum>(view, p, d, partner, lights_.unit);
    return sum < 0;
  }

  void refine_band(std::size_t first_row, std::size_t end_row) {
    for (std::size_t y = first_row; y < end_row; ++y) {
      for (std::size_t x = 0; x < width_; ++x) {
        for (std::size_t n = 0; n < kPartners.size(); ++n) {
          const auto qx = static_cast<std::ptrdiff_t>(x) + kPartners[n][0];
          const std::size_t qy = y + static_cast<std::size_t>(kPartners[n][1]);
          if (qx < 0 || qx >= static_cast<std::ptrdiff_t>(width_) ||
              qy >= height_) {
            continue;
          }
          std::uint8_t& a = indices_[y * width_ + x];
          std::uint8_t& b = indices_[qy * width_ + static_cast<std::size_t>(qx)];
          if (a == b) continue;
          const Channels from = lights_.of[a], to = lights_.of[b];
          const Channels d = {to.r - from.r, to.g - from.g, to.b - from.b};
          const std::size_t p = padded(x, y);
          if (lights_.whole() ? gains<std::int64_t>(p, d, n)
                                : gains<double>(p, d, n)) {
            for (View& view : views_) apply(view, p, d, n, lights_.unit);
            std::swap(a, b);
          }
        }
      }
    }
  }

  std::size_t width_, height_, padded_width_;
  std::vector<std::uint8_t>& indices_;
  Lights lights_;
  std::array<View, kBlurs.size()> views_;
};

}  // namespace

// The machine's count of processors is read from a file (Linux's
// /sys/devices/system/cpu/online): only when there is work for them.
void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes) {
  refine_by_swaps(picture, colors, passes, ideal_device());
}

void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes, unsigned threads) {
  refine_by_swaps(picture, colors, passes, ideal_device(), threads);
}

void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes, const PlaneDevice& device) {
  if (passes == 0 || colors.indices.empty()) return;
  refine_by_swaps(picture, colors, passes, device,
                  std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes, const PlaneDevice& device, unsigned threads) {
  assert(passes >= 0 && passes <= kMaxRefinementPasses);
  assert(threads >= 1);
  assert(colors.indices.size() == picture.width * picture.height);
  if (passes == 0 || colors.indices.empty()) return;
  Refiner refiner(picture, device, colors.indices);
  for (int n = 0; n < passes; ++n) refiner.pass(threads);
}

}  // namespace indexing

#include "dither/refinement.h"

#include <algorithm>
#include <array>
#include <condition_variable>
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
  // Along one axis, `d` from the middle.
  constexpr std::int64_t tap(int d) const {
    return d < -radius || d > radius ? 0
                                     : axis[static_cast<std::size_t>(d + radius)];
  }
  constexpr std::int64_t weight(int dx, int dy) const {
    return tap(dx) * tap(dy);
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

// std::llround(v), without a call where |v| < 2^52: there v less its
// integer part toward zero is exact.
std::int64_t rounded(double v) {
  if (!(std::fabs(v) < 0x1p52)) return std::llround(v);
  const auto whole = static_cast<std::int64_t>(v);
  const double rest = v - static_cast<double>(whole);
  return whole + std::int64_t{rest >= 0.5} - std::int64_t{rest <= -0.5};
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
    const double s = base::lab_f_slope(xyz[k] / white[k], cube_root) / white[k];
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

// The neighbours a pixel swaps with: right, below, below right and below
// left, so that each pair is looked at once a pass.
constexpr std::array<std::array<int, 2>, 4> kPartners = {
    {{1, 0}, {0, 1}, {1, 1}, {-1, 1}}};

// One entry of a swap's window: where, by the row and the column from the
// pixel, and the difference of the two pixels' blur weights there; and the
// blur's weight along the column of its row from the pixel's row and from
// the one below.
struct WindowEntry {
  int dy, dx;
  std::int64_t weight;
  std::array<std::int64_t, 2> down;
};

// Rows are refined in bands; two bands with one between them touch no
// pixel in common (a band's swaps reach kRadius + 1 rows beyond it).
constexpr std::size_t kBandRows = 32;
constexpr int kReach = kRadius + 1;
static_assert(kBandRows > 2 * kReach);

std::int64_t square(std::int64_t x) { return x * x; }

// The rows a window reaches from a pixel's: kRadius above, kReach below.
constexpr int kWindowRows = kRadius + kReach + 1;

// One blur's rows of residuals and forms, for the rows the bands in
// flight reach.
struct View {
  const Blur* blur;
  double form_scale;
  std::array<std::vector<WindowEntry>, kPartners.size()> windows;
  // kBandRows rows a slot, a band in each, padded by kRadius columns on
  // both sides, where the forms are zero, so that a window reaching past
  // the picture's sides needs no test; rows beyond its top and bottom are
  // rows of zero forms of their own.
  std::vector<Residual> residuals;
  std::vector<Symmetric> forms;
  std::vector<Residual> outside_residuals;
  std::vector<Symmetric> outside_forms;
};

// The refinement streams: bands are set up (their residuals and forms
// measured) and refined pass after pass as soon as what each reads is
// ready, and their rows let go once the last pass is done with them, so
// that only a window of bands is held, not views of the whole picture.
//
// The swaps are those of passes made one after another over the whole
// picture, each the bands of one parity and then the other's: a band's
// swaps in a pass follow those of the bands beside it that come before in
// that order (in pass p, an odd band follows the even bands beside it; an
// even band follows pass p - 1's odd ones), and two bands not beside each
// other share no row. So any order that keeps those gives the same
// indices: on any number of threads, in any window.
class Refiner {
 public:
  Refiner(const Picture& picture, const PlaneDevice& device,
          std::vector<std::uint8_t>& indices, int passes, unsigned threads,
          std::size_t window_bands)
      : picture_(picture),
        device_(device),
        width_(picture.width),
        height_(picture.height),
        padded_width_(picture.width + 2 * kRadius),
        bands_((picture.height + kBandRows - 1) / kBandRows),
        passes_(static_cast<std::size_t>(passes)),
        threads_(threads),
        slots_(std::min(bands_, window_bands)),
        indices_(indices),
        lights_(lights_of(device)),
        set_up_(bands_, false),
        refined_(bands_, 0),
        slot_band_(slots_, kNoBand) {
    for (std::size_t v = 0; v < kBlurs.size(); ++v) {
      View& view = views_[v];
      view.blur = &kBlurs[v];
      for (std::size_t n = 0; n < kPartners.size(); ++n)
        view.windows[n] = window(*view.blur, kPartners[n][0], kPartners[n][1]);
      // Residuals grow with the blur's weights, squared errors by their
      // square: each view is brought to the first's unit.
      const double ratio = double(square(kBlurs[0].axis_sum())) /
                           double(square(view.blur->axis_sum()));
      view.form_scale = kFormScale[v] * ratio * ratio;
      const std::size_t rows = slots_ * kBandRows * padded_width_;
      view.residuals.assign(rows, Residual{0, 0, 0});
      view.forms.assign(rows, Symmetric{0, 0, 0, 0, 0, 0});
      const std::size_t outside = 2 * kReach * padded_width_;
      view.outside_residuals.assign(outside, Residual{0, 0, 0});
      view.outside_forms.assign(outside, Symmetric{0, 0, 0, 0, 0, 0});
    }
  }

  // What each thread keeps to refine a band `width` wide onto the corners.
  static std::size_t thread_bytes(std::size_t width) {
    std::size_t columns = 0;
    for (const Blur& blur : kBlurs) {
      const auto rings = 2 * static_cast<std::size_t>(blur.radius) + 2;
      columns += (rings + 2) * sizeof(Triple) + 5 * sizeof(Six);
    }
    return columns * (width + 2 * kRadius);
  }

  // Every band set up and refined `passes` times, on `threads` threads.
  void run() {
    std::vector<std::thread> helpers;
    try {
      helpers.reserve(threads_);
      for (unsigned t = 1; t < threads_; ++t) helpers.emplace_back([this] { work(); });
    } catch (const std::exception&) {
      // A thread the system can't give (or the memory for one) leaves its
      // tasks to the others.
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static constexpr std::size_t kNoBand = ~std::size_t{0};

  // A task: band `band` set up (pass kSetUp) or refined in pass `pass`.
  static constexpr std::size_t kSetUp = ~std::size_t{0};
  struct Task {
    std::size_t pass, band;
  };

  bool exists(std::size_t band) const { return band < bands_; }

  // Every pass done with `band`'s rows: its own and its neighbours' last.
  bool let_go(std::size_t band) const {
    for (std::size_t b = band == 0 ? 0 : band - 1; b <= band + 1; ++b) {
      if (exists(b) && refined_[b] < passes_) return false;
    }
    return true;
  }

  bool ready(const Task& task) const {
    const std::size_t b = task.band;
    if (task.pass == kSetUp) {
      // Its slot free: the band that held it let go.
      const std::size_t held = slot_band_[b % slots_];
      return held == kNoBand || let_go(held);
    }
    const std::size_t p = task.pass;
    // Its rows and its neighbours' set up (their indices are read as the
    // diffusion left them, before any swap of this band's).
    for (std::size_t n = b == 0 ? 0 : b - 1; n <= b + 1; ++n) {
      if (exists(n) && !set_up_[n]) return false;
    }
    if (refined_[b] != p) return false;
    const bool odd = b % 2 == 1;
    // An odd band's neighbours refined in this pass; an even band's in
    // the pass before.
    const std::size_t needed = odd ? p + 1 : p;
    // Band 0's b - 1 wraps past every band.
    for (const std::size_t n : {b - 1, b + 1}) {
      if (exists(n) && refined_[n] < needed) return false;
    }
    return true;
  }

  // The next task any thread may take, the last passes first so that
  // bands are let go soonest, or false when none is ready.
  bool next_task(Task& task) {
    for (std::size_t p = passes_; p-- > 0;) {
      for (std::size_t b = 0; b < bands_; ++b) {
        if (!running_band_[b] && refined_[b] == p && ready({p, b})) {
          task = {p, b};
          return true;
        }
      }
    }
    for (std::size_t b = next_set_up_; b < bands_ && b < next_set_up_ + threads_; ++b) {
      if (!set_up_[b] && !setting_up_[b] && ready({kSetUp, b})) {
        task = {kSetUp, b};
        return true;
      }
    }
    return false;
  }

  void work() {
    // Kept from band to band.
    AllSums sums = all_sums();
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      Task task;
      while (!failure_ && !all_done() && !next_task(task)) changed_.wait(hold);
      if (failure_ || all_done()) break;
      if (task.pass == kSetUp) {
        setting_up_[task.band] = true;
        slot_band_[task.band % slots_] = task.band;
      } else {
        running_band_[task.band] = true;
      }
      hold.unlock();
      try {
        if (task.pass == kSetUp) {
          set_up(task.band);
        } else {
          refine_band(task.band, sums);
        }
      } catch (...) {
        hold.lock();
        if (!failure_) failure_ = std::current_exception();
        changed_.notify_all();
        break;
      }
      hold.lock();
      if (task.pass == kSetUp) {
        set_up_[task.band] = true;
        setting_up_[task.band] = false;
        while (next_set_up_ < bands_ && set_up_[next_set_up_]) ++next_set_up_;
      } else {
        ++refined_[task.band];
        running_band_[task.band] = false;
        if (refined_[task.band] == passes_) ++bands_refined_;
      }
      changed_.notify_all();
    }
    changed_.notify_all();
  }

  bool all_done() const { return bands_refined_ == bands_; }

  // The entries where the pixel's weight and its partner's differ.
  static std::vector<WindowEntry> window(const Blur& blur, int partner_x,
                                         int partner_y) {
    std::vector<WindowEntry> entries;
    for (int dy = -blur.radius; dy <= blur.radius + 1; ++dy) {
      for (int dx = -blur.radius - 1; dx <= blur.radius + 1; ++dx) {
        const std::int64_t weight =
            blur.weight(dx, dy) - blur.weight(dx - partner_x, dy - partner_y);
        if (weight != 0) {
          entries.push_back(
              {dy, dx, weight, {blur.tap(dy), blur.tap(dy - 1)}});
        }
      }
    }
    return entries;
  }

  // Row y's residuals and forms in a view, from the first padding column;
  // y may be up to kReach beyond the picture. A row of a band not in its
  // slot (let go, or not set up) is a fault of the schedule: refused
  // rather than read.
  Residual* residual_row(View& view, std::ptrdiff_t y) {
    if (y < 0 || y >= static_cast<std::ptrdiff_t>(height_))
      return &view.outside_residuals[outside_row(y) * padded_width_];
    return &view.residuals[slot_row(static_cast<std::size_t>(y)) * padded_width_];
  }
  Symmetric* form_row(View& view, std::ptrdiff_t y) {
    if (y < 0 || y >= static_cast<std::ptrdiff_t>(height_))
      return &view.outside_forms[outside_row(y) * padded_width_];
    return &view.forms[slot_row(static_cast<std::size_t>(y)) * padded_width_];
  }
  std::size_t outside_row(std::ptrdiff_t y) const {
    const std::ptrdiff_t h = static_cast<std::ptrdiff_t>(height_);
    if (y < -kReach || y >= h + kReach) throw WindowFault();
    return static_cast<std::size_t>(y < 0 ? y + kReach : y - h + kReach);
  }
  std::size_t slot_row(std::size_t y) const {
    const std::size_t band = y / kBandRows;
    if (slot_band_[band % slots_] != band) throw WindowFault();
    return (band % slots_) * kBandRows + y % kBandRows;
  }

  // Each channel of `in` (three a pixel, `length` pixels) blurred along
  // the row into `out`, the weights beyond the picture left out.
  static void blur_row(const Blur& blur, const std::int64_t* in,
                       std::int64_t* out, std::size_t length) {
    const auto n = static_cast<std::ptrdiff_t>(length);
    for (std::ptrdiff_t x = 0; x < n; ++x) {
      const std::ptrdiff_t first = std::max<std::ptrdiff_t>(-blur.radius, -x);
      const std::ptrdiff_t last =
          std::min<std::ptrdiff_t>(blur.radius, n - 1 - x);
      std::int64_t sum[3] = {0, 0, 0};
      for (std::ptrdiff_t d = first; d <= last; ++d) {
        const std::int64_t w =
            blur.axis[static_cast<std::size_t>(d + blur.radius)];
        const std::int64_t* v = in + 3 * static_cast<std::size_t>(x + d);
        sum[0] += w * v[0];
        sum[1] += w * v[1];
        sum[2] += w * v[2];
      }
      std::int64_t* o = out + 3 * static_cast<std::size_t>(x);
      o[0] = sum[0];
      o[1] = sum[1];
      o[2] = sum[2];
    }
  }

  // The blur's weights within the picture about one coordinate.
  static std::int64_t within_sum(const Blur& blur, std::size_t at,
                               std::size_t size) {
    std::int64_t sum = 0;
    for (int d = -blur.radius; d <= blur.radius; ++d) {
      const auto i = static_cast<std::ptrdiff_t>(at) + d;
      if (i >= 0 && i < static_cast<std::ptrdiff_t>(size))
        sum += blur.axis[static_cast<std::size_t>(d + blur.radius)];
    }
    return sum;
  }

  // A band's residuals (the planes' blurred light less the photograph's)
  // and each pixel's quadratic form, about the photograph's blurred color,
  // row by row: each row blurred along itself once, kept while the rows
  // below it need it.
  void set_up(std::size_t band) {
    const std::size_t first = band * kBandRows;
    const std::size_t end = std::min(height_, first + kBandRows);
    // The photograph's light in units of 2^-16.
    constexpr std::int64_t kFine = 1 << 16;
    WantedRows rows(picture_, device_);
    std::vector<float> linear(3 * width_);
    std::vector<std::int64_t> target(3 * width_), shown(3 * width_);
    for (View& view : views_) {
      const Blur& blur = *view.blur;
      const auto r = static_cast<std::size_t>(blur.radius);
      const std::size_t top = first < r ? 0 : first - r;
      // Rows top to bottom blurred along themselves, 2 radius + 1 at hand.
      const std::size_t kept = 2 * r + 1;
      std::vector<std::int64_t> across_target(kept * 3 * width_),
          across_shown(kept * 3 * width_);
      const auto at_hand = [&](std::vector<std::int64_t>& rows_of,
                               std::size_t y) {
        return &rows_of[(y % kept) * 3 * width_];
      };
      std::size_t blurred_to = top;
      const double whole = double(blur.axis_sum() * blur.axis_sum());
      for (std::size_t y = first; y < end; ++y) {
        const std::size_t last = std::min(height_ - 1, y + r);
        for (; blurred_to <= last; ++blurred_to) {
          rows.row(blurred_to, linear.data());
          const std::uint8_t* codes = &indices_[blurred_to * width_];
          for (std::size_t x = 0; x < width_; ++x) {
            const Channels light = lights_.of[codes[x]];
            const std::int64_t lit[3] = {light.r, light.g, light.b};
            for (std::size_t k = 0; k < 3; ++k) {
              target[3 * x + k] =
                  rounded(double(linear[3 * x + k]) * kFine);
              shown[3 * x + k] = lit[k] * lights_.unit;
            }
          }
          blur_row(blur, target.data(), at_hand(across_target, blurred_to),
                   width_);
          blur_row(blur, shown.data(), at_hand(across_shown, blurred_to),
                   width_);
        }
        const std::size_t from = y < r ? 0 : y - r;
        const std::int64_t within_rows = within_sum(blur, y, height_);
        Residual* residuals = residual_row(view, static_cast<std::ptrdiff_t>(y));
        Symmetric* forms = form_row(view, static_cast<std::ptrdiff_t>(y));
        for (std::size_t x = 0; x < width_; ++x) {
          std::int64_t blurred_target[3] = {0, 0, 0}, blurred_shown[3] = {0, 0, 0};
          for (std::size_t n = from; n <= last; ++n) {
            const std::int64_t w =
                blur.axis[n + r - y];
            const std::int64_t* t = at_hand(across_target, n) + 3 * x;
            const std::int64_t* s = at_hand(across_shown, n) + 3 * x;
            for (std::size_t k = 0; k < 3; ++k) {
              blurred_target[k] += w * t[k];
              blurred_shown[k] += w * s[k];
            }
          }
          std::int64_t wanted[3];
          double light[3];
          const std::int64_t within = within_sum(blur, x, width_) * within_rows;
          for (std::size_t k = 0; k < 3; ++k) {
            // Rounded to the residuals' unit, kLight / kFine of the
            // target's.
            constexpr std::int64_t shift = kFine / kLight;
            wanted[k] = (blurred_target[k] + shift / 2) / shift;
            light[k] = double(blurred_target[k]) / double(kFine * within);
          }
          const std::size_t at = x + kRadius;
          residuals[at] = {
              static_cast<std::int32_t>(blurred_shown[0] - wanted[0]),
              static_cast<std::int32_t>(blurred_shown[1] - wanted[1]),
              static_cast<std::int32_t>(blurred_shown[2] - wanted[2])};
          // Near the edges the blur has less weight: Delta E is of the
          // blurred colors as averages, so the form grows by the square.
          const double edge = whole / double(within);
          const auto form = delta_e_form(light);
          const auto scaled = [&](int a, int b) {
            const double v = form[a][b] * edge * edge * view.form_scale;
            return static_cast<std::int32_t>(std::clamp<std::int64_t>(
                rounded(v), -kMaxWeight, kMaxWeight));
          };
          forms[at] = {scaled(0, 0), scaled(1, 1), scaled(2, 2),
                       scaled(0, 1), scaled(0, 2), scaled(1, 2)};
        }
      }
    }
  }

  // The rows a window from row y reaches in one view, kRadius above to
  // kReach below.
  struct WindowRows {
    std::array<Residual*, kWindowRows> residuals;
    std::array<const Symmetric*, kWindowRows> forms;
  };
  WindowRows window_rows(View& view, std::size_t y) {
    WindowRows rows;
    for (int dy = -kRadius; dy <= kReach; ++dy) {
      const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) + dy;
      rows.residuals[static_cast<std::size_t>(dy + kRadius)] =
          residual_row(view, row);
      rows.forms[static_cast<std::size_t>(dy + kRadius)] = form_row(view, row);
    }
    return rows;
  }

  // What swapping the colors at (x, y) and its partner changes in the
  // squared error, in a unit of its own: (x, y)'s light changes by `d`
  // lights' units. Each entry adds w (F d) . (2 R + unit w d), the same
  // as w (2 d . F R + unit w d . F d): the form's product with the
  // residual is not kept but made where it is needed.
  double gain(const View& view, const WindowRows& rows, std::size_t x,
              const Channels& d, std::size_t partner) const {
    double sum = 0;
    for (const WindowEntry& e : view.windows[partner]) {
      const auto i = static_cast<std::size_t>(
          static_cast<std::ptrdiff_t>(x) + kRadius + e.dx);
      const auto row = static_cast<std::size_t>(e.dy + kRadius);
      const Residual& r = rows.residuals[row][i];
      const Channels u = rows.forms[row][i].times(d);
      const std::int64_t step = lights_.unit * e.weight;
      const std::int64_t dot = u.r * (2 * std::int64_t{r.r} + step * d.r) +
                               u.g * (2 * std::int64_t{r.g} + step * d.g) +
                               u.b * (2 * std::int64_t{r.b} + step * d.b);
      sum += static_cast<double>(e.weight) * static_cast<double>(dot);
    }
    return sum;
  }

  void apply(const View& view, const WindowRows& rows, std::size_t x,
             const Channels& d, std::size_t partner) const {
    for (const WindowEntry& e : view.windows[partner]) {
      const std::int64_t step = lights_.unit * e.weight;
      Residual& r = rows.residuals[static_cast<std::size_t>(e.dy + kRadius)]
                                  [static_cast<std::size_t>(
                                      static_cast<std::ptrdiff_t>(x) +
                                      kRadius + e.dx)];
      r.r += static_cast<std::int32_t>(d.r * step);
      r.g += static_cast<std::int32_t>(d.g * step);
      r.b += static_cast<std::int32_t>(d.b * step);
    }
  }

  // Whether the swap lessens the error, both views together, on a device.
  bool gains(const std::array<WindowRows, kBlurs.size()>& rows, std::size_t x,
             const Channels& d, std::size_t partner) const {
    double sum = 0;
    for (std::size_t v = 0; v < views_.size(); ++v)
      sum += gain(views_[v], rows[v], x, d, partner);
    return sum < 0;
  }

  // Onto the corners, where each entry's w (F d) . (2 R + unit w d) sums
  // to 2 d . sum w F R + unit d . (sum w^2 F) d, and w, the difference of
  // the pixel's blur weight and its partner's, splits those sums into
  // blurs of the products F R and of the forms, shared by every partner
  // and by the pixels beside: each is a weighted sum down the columns,
  // then along the row. The same integers in another order: wrapped in 64
  // bits, they come to the same sum, which fits.
  using Wide = std::uint64_t;
  struct Triple {
    Wide r = 0, g = 0, b = 0;
  };
  // Sums of the forms by weights: integers below 2^41 (the forms within
  // kMaxWeight, 2^20, each blur's weights squared below 2^10 along an
  // axis), so in double they are exact in any order, and faster.
  struct Six {
    double rr = 0, gg = 0, bb = 0, rg = 0, rb = 0, gb = 0;
    void add(double w, const Six& s) {
      rr += w * s.rr, gg += w * s.gg, bb += w * s.bb;
      rg += w * s.rg, rb += w * s.rb, gb += w * s.gb;
    }
    void add(double w, const Symmetric& s) {
      rr += w * s.rr, gg += w * s.gg, bb += w * s.bb;
      rg += w * s.rg, rb += w * s.rb, gb += w * s.gb;
    }
  };

  static Triple product(const Symmetric& f, const Residual& r) {
    const std::int64_t rr = r.r, rg = r.g, rb = r.b;
    return {Wide(f.rr * rr + f.rg * rg + f.rb * rb),
            Wide(f.rg * rr + f.gg * rg + f.gb * rb),
            Wide(f.rb * rr + f.gb * rg + f.bb * rb)};
  }

  // One view's sums for a band's rows (from the first padding column):
  // for row y, the products F R of rows y - r to y + r + 1 (those a
  // window reaches, r the blur's radius), a ring of rows; their sums down
  // the columns about rows y and y + 1, by the weights; the forms' about
  // them by the weights squared, and about row y by each weight times the
  // one above it; and the forms' squares summed along the rows. The
  // products follow the swaps; the forms never change.
  struct Sums {
    explicit Sums(const Blur& of)
        : blur(of), ring(2 * static_cast<std::size_t>(of.radius) + 2) {
      for (int d = -of.radius; d <= of.radius; ++d) {
        const auto i = static_cast<std::size_t>(d + kRadius);
        taps[i] = Wide(of.tap(d));
        squared[i] = double(taps[i] * taps[i]);
        below[i] = double(taps[i] * Wide(of.tap(d - 1)));
        for (int px = -1; px <= 1; ++px)
          beside[static_cast<std::size_t>(px + 1)][i] =
              double(taps[i] * Wide(of.tap(d - px)));
      }
    }
    const Blur& blur;
    std::size_t ring;  // rows of products
    // By the offset from the middle plus kRadius: the weights, their
    // squares, and each times the one above it or beside it (by the
    // partner's column offset plus 1).
    std::array<Wide, 2 * kRadius + 1> taps{};
    std::array<double, 2 * kRadius + 1> squared{}, below{};
    std::array<std::array<double, 2 * kRadius + 1>, 3> beside{};
    std::vector<Triple> lit;
    std::array<std::vector<Triple>, 2> products;
    std::array<std::vector<Six>, 2> squares, along;
    std::vector<Six> crossed;
  };

  Triple* lit_row(Sums& sums, std::ptrdiff_t y) const {
    return &sums.lit[static_cast<std::size_t>(y + kRadius) % sums.ring *
                     padded_width_];
  }

  // Row y + dy's products, dy from the rows of row y's window.
  void light_up(const WindowRows& rows, Sums& sums, std::size_t y,
                int dy) const {
    const auto row = static_cast<std::size_t>(dy + kRadius);
    const Residual* residuals = rows.residuals[row];
    const Symmetric* forms = rows.forms[row];
    Triple* lit = lit_row(sums, static_cast<std::ptrdiff_t>(y) + dy);
    for (std::size_t i = 0; i < padded_width_; ++i)
      lit[i] = product(forms[i], residuals[i]);
  }

  // Sums' row `k` (0 or 1) measured for row y.
  void measure(const WindowRows& rows, Sums& sums, std::size_t y,
               std::size_t k) const {
    const int r = sums.blur.radius;
    const int down = static_cast<int>(k);
    std::vector<Triple>& products = sums.products[k];
    std::vector<Six>& squares = sums.squares[k];
    products.assign(padded_width_, Triple{});
    squares.assign(padded_width_, Six{});
    for (int j = -r; j <= r; ++j) {
      const Triple* lit =
          lit_row(sums, static_cast<std::ptrdiff_t>(y) + down + j);
      const Symmetric* forms =
          rows.forms[static_cast<std::size_t>(down + j + kRadius)];
      const Wide w = sums.taps[static_cast<std::size_t>(j + kRadius)];
      const double w2 = sums.squared[static_cast<std::size_t>(j + kRadius)];
      for (std::size_t i = 0; i < padded_width_; ++i) {
        products[i].r += w * lit[i].r;
        products[i].g += w * lit[i].g;
        products[i].b += w * lit[i].b;
        squares[i].add(w2, forms[i]);
      }
    }
    std::vector<Six>& along = sums.along[k];
    along.assign(width_, Six{});
    for (std::size_t x = 0; x < width_; ++x) {
      for (int dx = -r; dx <= r; ++dx)
        along[x].add(sums.squared[static_cast<std::size_t>(dx + kRadius)],
                     squares[x + static_cast<std::size_t>(kRadius + dx)]);
    }
    if (k == 0) return;
    sums.crossed.assign(padded_width_, Six{});
    for (int j = -r + 1; j <= r; ++j) {
      const Symmetric* forms =
          rows.forms[static_cast<std::size_t>(j + kRadius)];
      const double w = sums.below[static_cast<std::size_t>(j + kRadius)];
      for (std::size_t i = 0; i < padded_width_; ++i)
        sums.crossed[i].add(w, forms[i]);
    }
  }

  // The products blurred about (x + px, y + py), py 0 or 1.
  static Triple blurred(const Sums& sums, std::size_t x, int px,
                        std::size_t py) {
    const int r = sums.blur.radius;
    const Triple* products = &sums.products[py][static_cast<std::size_t>(
        static_cast<std::ptrdiff_t>(x) + kRadius + px)];
    Triple t;
    for (int dx = -r; dx <= r; ++dx) {
      const Wide w = sums.taps[static_cast<std::size_t>(dx + kRadius)];
      const Triple& p = products[dx];
      t.r += w * p.r;
      t.g += w * p.g;
      t.b += w * p.b;
    }
    return t;
  }

  // One view's part of the gain of swapping (x, y) with `partner`, the
  // products blurred about (x, y) given.
  Wide whole_gain(const Sums& sums, const Triple& mine, std::size_t x,
                  const Channels& d, std::size_t partner) const {
    const int r = sums.blur.radius;
    const int px = kPartners[partner][0];
    const auto py = static_cast<std::size_t>(kPartners[partner][1]);
    const Triple theirs = blurred(sums, x, px, py);
    const Triple t = {mine.r - theirs.r, mine.g - theirs.g, mine.b - theirs.b};
    // sum w^2 F: the forms blurred by the weights squared about the pixel
    // and about its partner, less twice by their products.
    const Six* crossed = &(py == 0 ? sums.squares[0] : sums.crossed)[x + kRadius];
    const std::array<double, 2 * kRadius + 1>& beside =
        sums.beside[static_cast<std::size_t>(px + 1)];
    Six h;
    for (int dx = -r; dx <= r; ++dx)
      h.add(beside[static_cast<std::size_t>(dx + kRadius)], crossed[dx]);
    const Six& a = sums.along[0][x];
    const Six& b = sums.along[py][static_cast<std::size_t>(
        static_cast<std::ptrdiff_t>(x) + px)];
    const auto q = [&](double Six::*c) {
      return Wide(static_cast<std::int64_t>(a.*c + b.*c - 2 * h.*c));
    };
    const Wide dr = Wide(d.r), dg = Wide(d.g), db = Wide(d.b);
    const Wide quadratic =
        dr * dr * q(&Six::rr) + dg * dg * q(&Six::gg) + db * db * q(&Six::bb) +
        2 * (dr * dg * q(&Six::rg) + dr * db * q(&Six::rb) +
             dg * db * q(&Six::gb));
    return 2 * (dr * t.r + dg * t.g + db * t.b) + Wide(lights_.unit) * quadratic;
  }

  // The products and their sums after a swap's change of the residuals:
  // each entry's is the form's product with d times its step.
  void follow(const View& view, const WindowRows& rows, Sums& sums,
              std::size_t x, std::size_t y, const Channels& d,
              std::size_t partner) const {
    for (const WindowEntry& e : view.windows[partner]) {
      const Wide step = Wide(lights_.unit * e.weight);
      const auto row = static_cast<std::size_t>(e.dy + kRadius);
      const auto i = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(x) +
                                              kRadius + e.dx);
      const Channels u = rows.forms[row][i].times(d);
      const Triple p = {step * Wide(u.r), step * Wide(u.g), step * Wide(u.b)};
      Triple& lit = lit_row(sums, static_cast<std::ptrdiff_t>(y) + e.dy)[i];
      lit.r += p.r;
      lit.g += p.g;
      lit.b += p.b;
      for (std::size_t k = 0; k < 2; ++k) {
        const Wide w = Wide(e.down[k]);
        sums.products[k][i].r += w * p.r;
        sums.products[k][i].g += w * p.g;
        sums.products[k][i].b += w * p.b;
      }
    }
  }

  using AllSums = std::array<Sums, kBlurs.size()>;
  AllSums all_sums() const { return {Sums(kBlurs[0]), Sums(kBlurs[1])}; }

  void refine_band(std::size_t band, AllSums& sums) {
    const std::size_t first_row = band * kBandRows;
    const std::size_t end_row = std::min(height_, first_row + kBandRows);
    const bool whole = lights_.whole();
    for (std::size_t y = first_row; y < end_row; ++y) {
      std::array<WindowRows, kBlurs.size()> rows;
      for (std::size_t v = 0; v < views_.size(); ++v) {
        rows[v] = window_rows(views_[v], y);
        if (!whole) continue;
        Sums& s = sums[v];
        const int r = s.blur.radius;
        if (y == first_row) {
          s.lit.resize(s.ring * padded_width_);
          for (int dy = -r; dy <= r + 1; ++dy) light_up(rows[v], s, y, dy);
          measure(rows[v], s, y, 0);
        } else {
          light_up(rows[v], s, y, r + 1);
          std::swap(s.products[0], s.products[1]);
          std::swap(s.squares[0], s.squares[1]);
          std::swap(s.along[0], s.along[1]);
        }
        measure(rows[v], s, y, 1);
      }
      for (std::size_t x = 0; x < width_; ++x) {
        // The products blurred about (x, y), made once the pixel has a
        // partner of another color and again after each swap.
        std::array<Triple, kBlurs.size()> mine;
        bool measured = false;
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
          bool better;
          if (whole) {
            if (!measured) {
              for (std::size_t v = 0; v < views_.size(); ++v)
                mine[v] = blurred(sums[v], x, 0, 0);
              measured = true;
            }
            Wide sum = 0;
            for (std::size_t v = 0; v < views_.size(); ++v)
              sum += whole_gain(sums[v], mine[v], x, d, n);
            better = static_cast<std::int64_t>(sum) < 0;
          } else {
            better = gains(rows, x, d, n);
          }
          if (better) {
            for (std::size_t v = 0; v < views_.size(); ++v) {
              if (whole) follow(views_[v], rows[v], sums[v], x, y, d, n);
              apply(views_[v], rows[v], x, d, n);
            }
            measured = false;
            std::swap(a, b);
          }
        }
      }
    }
  }

  const Picture& picture_;
  const PlaneDevice& device_;
  std::size_t width_, height_, padded_width_, bands_, passes_;
  unsigned threads_;
  std::size_t slots_;
  std::vector<std::uint8_t>& indices_;
  Lights lights_;
  std::array<View, kBlurs.size()> views_;

  // The schedule, under lock_.
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<bool> set_up_;
  std::vector<std::size_t> refined_;  // passes done, by band
  std::vector<std::size_t> slot_band_;
  std::vector<bool> setting_up_ = std::vector<bool>(bands_, false);
  std::vector<bool> running_band_ = std::vector<bool>(bands_, false);
  std::size_t next_set_up_ = 0, bands_refined_ = 0;
  std::exception_ptr failure_;
};

// The window of bands: room for each thread's band and the one beside it,
// and for each pass's lag behind the one before (an even band follows the
// odd ones beside it of the pass before, which follow the even ones beside
// them), within about 4 bytes a pixel of the picture and 32 MiB with what
// the threads keep, but never fewer bands than the passes need to go on.
std::size_t window_bands(std::size_t width, std::size_t height, int passes,
                         unsigned threads) {
  const auto p = static_cast<std::size_t>(passes);
  const std::size_t wanted = 2 * threads + 4 * p;
  const std::size_t band_bytes = kBandRows * (width + 2 * kRadius) *
                                 kBlurs.size() *
                                 (sizeof(Residual) + sizeof(Symmetric));
  const std::size_t budget = 4 * width * height + (std::size_t{32} << 20);
  const std::size_t kept = threads * Refiner::thread_bytes(width);
  const std::size_t room = budget > kept ? budget - kept : 0;
  return std::max(2 * p + 4, std::min(wanted, room / band_bytes));
}

}  // namespace

void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes) {
  refine_by_swaps(picture, colors, passes, ideal_device());
}

void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes, unsigned threads) {
  refine_by_swaps(picture, colors, passes, ideal_device(), threads);
}

// The machine's count of processors is read from a file (Linux's
// /sys/devices/system/cpu/online): only when there is work for them.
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
  refine_in_window(picture, colors, passes, device, threads,
                   window_bands(picture.width, picture.height, passes, threads));
}

void refine_in_window(const Picture& picture, IndexedColors& colors,
                      int passes, const PlaneDevice& device, unsigned threads,
                      std::size_t window_bands) {
  // A smaller window leaves no band ready once it is full: every thread
  // would wait for ever.
  assert(window_bands >= 2 * static_cast<std::size_t>(passes) + 4);
  if (passes == 0 || colors.indices.empty()) return;
  Refiner(picture, device, colors.indices, passes, threads, window_bands).run();
}

}  // namespace indexing

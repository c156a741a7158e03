// How far the device's range (color/device_range.h) is from its
// definition worked out the slow way, over every 8-bit sRGB color: the
// line in CIELAB from the gray toward the color stepped in 1/256ths to its
// first point outside the hull, then halved sixty times; CIELAB from the C
// library's cube root. Prints the largest Delta E between the two and how
// many colors differ by more than 0.001 and 0.01; and how many colors
// bring_in_row gives otherwise than bring_in rounded to float.
//
//   device_range_exact DEVICE
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/cielab.h"
#include "base/exit.h"
#include "mapping/device.h"

namespace {

using indexing::DeviceRange;
using indexing::LinearColor;

base::Lab lab_of(const LinearColor& c) {
  return base::cielab(c.r, c.g, c.b, [](double t) { return std::cbrt(t); });
}

double delta_e(const LinearColor& x, const LinearColor& y) {
  const base::Lab a = lab_of(x), b = lab_of(y);
  return std::hypot(a.l - b.l, a.a - b.a, a.b - b.b);
}

// The function CIELAB applies to X, Y and Z relative to white: a cube root above d cubed, a
// straight line below. Both give 6/29 at the switch: d / 3 + 4/29 is 2/29 + 4/29.
double f(double t) {
  constexpr double d = 6.0 / 29;
  return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29;
}

// The switch is at d, the value f has at d cubed, so each branch undoes its counterpart.
double f_inverse(double v) {
  constexpr double d = 6.0 / 29;
  return v > d ? v * v * v : 3 * d * d * (v - 4.0 / 29);
}

// XYZ of linear sRGB, and back, by base::xyz's matrix.
std::array<double, 3> xyz(const LinearColor& c) {
  const base::Xyz v = base::xyz(c.r, c.g, c.b);
  return {v.x, v.y, v.z};
}

LinearColor rgb_of(const std::array<double, 3>& v) {
  // base::xyz's matrix inverted by Cramer's rule.
  const base::Xyz r = base::xyz(1, 0, 0), g = base::xyz(0, 1, 0),
                  b = base::xyz(0, 0, 1);
  // The columns are the XYZ of pure red, green and blue, so the inverse follows base::xyz without
  // a second copy of its coefficients.
  const double m[3][3] = {{r.x, g.x, b.x}, {r.y, g.y, b.y}, {r.z, g.z, b.z}};
  const auto det3 = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det3(m);
  double out[3];
  for (int c = 0; c < 3; ++c) {
    // The matrix with column c replaced by v; its determinant over that of m is channel c.
    double n[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) n[i][j] = j == c ? v[i] : m[i][j];
    }
    out[c] = det3(n) / d;
  }
  return {out[0], out[1], out[2]};
}

// The reference result: a color inside the hull once moved between k and w is returned as it is,
// any other is pulled toward the gray as far as the hull's first crossing.
LinearColor slowly(const DeviceRange& range, std::uint8_t r8, std::uint8_t g8,
                   std::uint8_t b8) {
  const LinearColor k = range.light()[0], w = range.light()[7];
  const double x[3] = {base::channel_linear_light(r8),
                       base::channel_linear_light(g8),
                       base::channel_linear_light(b8)};
  const LinearColor y = {k.r + (w.r - k.r) * x[0], k.g + (w.g - k.g) * x[1],
                         k.b + (w.b - k.b) * x[2]};
  if (range.contains(y)) return y;
  const double yk = xyz(k)[1], yw = xyz(w)[1];
  // Y is linear in the channels, so this t gives the gray the same Y as the color, and the line
  // between them keeps its lightness. With Y 0.05 at k, 0.65 at w and 0.35 for the color, t is
  // 0.5. It needs k and w to differ in Y.
  const double t = std::clamp((xyz(y)[1] - yk) / (yw - yk), 0.0, 1.0);
  const LinearColor gray = {k.r + (w.r - k.r) * t, k.g + (w.g - k.g) * t,
                            k.b + (w.b - k.b) * t};
  const base::Xyz white = base::kWhite;
  const std::array<double, 3> from_xyz = xyz(gray), to_xyz = xyz(y);
  const double over[3] = {white.x, white.y, white.z};
  std::array<double, 3> from, to;
  for (int c = 0; c < 3; ++c) {
    // L, a and b are linear in these three values, so a straight line between them is a straight
    // line in CIELAB too.
    from[c] = f(from_xyz[c] / over[c]);
    to[c] = f(to_xyz[c] / over[c]);
  }
  // The linear color at fraction s of the line: 0 is the gray, 1 the color itself.
  const auto at = [&](double s) {
    std::array<double, 3> v;
    for (int c = 0; c < 3; ++c) {
      v[c] = over[c] * f_inverse(from[c] + (to[c] - from[c]) * s);
    }
    return rgb_of(v);
  };
  constexpr int kSteps = 256;
  // Stays at the last step if no step tests outside, as rounding on the way through f and back may
  // cause; the end of the line then still counts as outside, since y itself was found to be.
  int first_out = kSteps;
  for (int i = 1; i <= kSteps; ++i) {
    if (!range.contains(at(double(i) / kSteps))) {
      first_out = i;
      break;
    }
  }
  // Brackets the crossing: a first step outside at 100 gives 99/256 and 100/256. The gray, step 0,
  // is taken as inside without a test.
  double inside = double(first_out - 1) / kSteps,
         outside = double(first_out) / kSteps;
  // Sixty halvings shrink the bracket beyond what a double can resolve. Returning the inner end
  // gives a point that tested inside, or the gray if none did.
  for (int i = 0; i < 60; ++i) {
    const double s = (inside + outside) / 2;
    (range.contains(at(s)) ? inside : outside) = s;
  }
  return at(inside);
}

// The tally of one thread, and in the end of all. The counts overlap: a color over 0.01 is also
// over 0.001.
struct Worst {
  double delta_e = 0;
  std::uint32_t color = 0;
  std::uint64_t over_thousandth = 0, over_hundredth = 0, row_differs = 0;
};

// The differences are only printed: the status is ok however large they are, and a failure means
// wrong arguments or a device that could not be read.
base::Status compare(int argc, char** argv) {
  if (argc != 2) {
    return base::Status::failure("usage: device_range_exact DEVICE\n");
  }
  std::optional<mapping::Device> device;
  if (base::Status s =
          mapping::read_device(argv[1], "device_range_exact", device);
      !s.is_ok()) {
    return s;
  }
  const DeviceRange& range = device->range;
  // hardware_concurrency may return 0 when it can't tell, and at least one worker is needed.
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  // Sized before the threads start, so each can hold a reference to its own element and write it
  // without a lock. The range is shared, so its calls must bear running at once.
  std::vector<Worst> worst(threads);
  std::vector<std::thread> workers;
  for (unsigned n = 0; n < threads; ++n) {
    workers.emplace_back([&, n] {
      Worst& w = worst[n];
      std::vector<std::uint8_t> row(3 * 256);
      std::vector<float> light(3 * 256);
      // rg is red and green as one 16-bit number. Of 8 threads, number 3 takes 3, 11, 19 and so
      // on, so each pair is done exactly once, with all 256 blues as one row.
      for (std::uint32_t rg = n; rg < 65536; rg += threads) {
        const auto r = static_cast<std::uint8_t>(rg >> 8);
        const auto g = static_cast<std::uint8_t>(rg & 255);
        for (int b = 0; b < 256; ++b) {
          row[3 * b] = r;
          row[3 * b + 1] = g;
          row[3 * b + 2] = static_cast<std::uint8_t>(b);
        }
        range.bring_in_row(row.data(), 256, light.data());
        for (int b = 0; b < 256; ++b) {
          const auto b8 = static_cast<std::uint8_t>(b);
          const LinearColor got = range.bring_in(base::Rgb{r, g, b8});
          const double e = delta_e(got, slowly(range, r, g, b8));
          // Red 16, green 32, blue 48 pack to 0x102030, which the final printf takes apart again.
          const std::uint32_t color = (rg << 8) | b8;
          if (e > w.delta_e) {
            w.delta_e = e;
            w.color = color;
          }
          w.over_thousandth += e > 0.001;
          w.over_hundredth += e > 0.01;
          // An exact comparison of floats; a color counts once, however many of its channels
          // differ.
          w.row_differs += light[3 * b] != static_cast<float>(got.r) ||
                           light[3 * b + 1] != static_cast<float>(got.g) ||
                           light[3 * b + 2] != static_cast<float>(got.b);
        }
      }
    });
  }
  // The tallies may be read only after every worker has ended.
  for (std::thread& t : workers) t.join();
  Worst all;
  for (const Worst& w : worst) {
    if (w.delta_e > all.delta_e) {
      all.delta_e = w.delta_e;
      all.color = w.color;
    }
    all.row_differs += w.row_differs;
    all.over_thousandth += w.over_thousandth;
    all.over_hundredth += w.over_hundredth;
  }
  std::printf(
      "bring_in against the slow definition: largest Delta E %.3g (sRGB "
      "%u %u %u); %llu colors over 0.001, %llu over 0.01\n",
      all.delta_e, all.color >> 16, (all.color >> 8) & 255, all.color & 255,
      static_cast<unsigned long long>(all.over_thousandth),
      static_cast<unsigned long long>(all.over_hundredth));
  std::printf("bring_in_row against bring_in rounded to float: %llu colors "
              "differ\n",
              static_cast<unsigned long long>(all.row_differs));
  return base::Status::ok();
}

}  // namespace

int main(int argc, char** argv) {
  return base::exit_status(compare(argc, argv));
}

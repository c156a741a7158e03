// The refinement after the diffusion, in memory: each color keeps its
// count, the planes come nearer to the picture seen from a distance, a
// flat dark navy comes out even in every band of rows, and the indices are
// the same for any number of threads and on every machine.
#include "dither/refinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/cielab.h"
#include "dither/diffusion.h"
#include "plane_devices.h"
#include "random_bytes.h"
#include "rgb_bytes.h"
#include "test_support.h"

namespace indexing {
namespace {

// Smooth ramps of color under a little noise, like a photograph's.
Picture photo_like(std::size_t width, std::size_t height, std::uint32_t seed) {
  tests::Random random(seed);
  Picture picture;
  picture.width = width;
  picture.height = height;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const auto noise = [&] { return static_cast<int>(random() % 21) - 10; };
      const auto clamp = [](int v) {
        return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      };
      picture.rgb.push_back(clamp(int(x * 255 / width) + noise()));
      picture.rgb.push_back(clamp(int(y * 200 / height) + 30 + noise()));
      picture.rgb.push_back(clamp(int((x + y) * 90 / (width + height)) + noise()));
    }
  }
  return picture;
}

// Both pictures' linear light blurred by a Gaussian of sigma 2 and
// compared by mean CIELAB Delta E: how alike they look from a distance.
// On a device: the light wanted of the picture and the light of the
// device's colors.
double blurred_difference(const Picture& picture,
                          const std::vector<std::uint8_t>& codes,
                          const PlaneDevice* device = nullptr) {
  const std::size_t w = picture.width, h = picture.height;
  std::vector<double> a(3 * w * h), b(3 * w * h);
  for (std::size_t i = 0; i < w * h; ++i) {
    if (device != nullptr) {
      float wanted[3];
      device->wanted(&picture.rgb[3 * i], 1, wanted);
      const std::array<float, 3> light = tests::light(*device, codes[i]);
      for (std::size_t k = 0; k < 3; ++k) {
        a[3 * i + k] = wanted[k];
        b[3 * i + k] = light[k];
      }
      continue;
    }
    a[3 * i] = base::channel_linear_light(picture.rgb[3 * i]);
    a[3 * i + 1] = base::channel_linear_light(picture.rgb[3 * i + 1]);
    a[3 * i + 2] = base::channel_linear_light(picture.rgb[3 * i + 2]);
    b[3 * i] = (codes[i] & 2) != 0 ? 1 : 0;
    b[3 * i + 1] = (codes[i] & 4) != 0 ? 1 : 0;
    b[3 * i + 2] = (codes[i] & 1) != 0 ? 1 : 0;
  }
  const auto blur = [&](const std::vector<double>& in) {
    std::vector<double> out(in.size());
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        double sum[3] = {0, 0, 0}, weight = 0;
        for (int dy = -6; dy <= 6; ++dy) {
          for (int dx = -6; dx <= 6; ++dx) {
            const long yy = long(y) + dy, xx = long(x) + dx;
            if (yy < 0 || xx < 0 || yy >= long(h) || xx >= long(w)) continue;
            const double k = std::exp(-(dx * dx + dy * dy) / 8.0);
            weight += k;
            for (int c = 0; c < 3; ++c)
              sum[c] += k * in[3 * (std::size_t(yy) * w + std::size_t(xx)) + c];
          }
        }
        for (int c = 0; c < 3; ++c) out[3 * (y * w + x) + c] = sum[c] / weight;
      }
    }
    return out;
  };
  const std::vector<double> ba = blur(a), bb = blur(b);
  const auto cbrt = [](double t) { return std::cbrt(t); };
  double total = 0;
  for (std::size_t i = 0; i < w * h; ++i) {
    const base::Lab x = base::cielab(ba[3 * i], ba[3 * i + 1], ba[3 * i + 2], cbrt);
    const base::Lab y = base::cielab(bb[3 * i], bb[3 * i + 1], bb[3 * i + 2], cbrt);
    total += std::hypot(x.l - y.l, x.a - y.a, x.b - y.b);
  }
  return total / double(w * h);
}

std::array<std::size_t, 8> counts(const std::vector<std::uint8_t>& codes) {
  std::array<std::size_t, 8> n{};
  for (const std::uint8_t c : codes) ++n[c];
  return n;
}

// Swaps only: every color keeps its count; no pass, no change; and each
// pass of three looks more like the picture than the one before, the
// first by more than 5 %.
TEST(Refinement, SwapsKeepTheCountsAndBringThePlanesNearerThePicture) {
  const Picture picture = photo_like(120, 80, 5);
  const IndexedColors diffused = diffuse_onto_planes(picture);
  IndexedColors none = diffused;
  refine_by_swaps(picture, none, 0);
  EXPECT_EQ(none.indices, diffused.indices);
  double before = blurred_difference(picture, diffused.indices);
  for (const int passes : {1, 2, 3}) {
    IndexedColors refined = diffused;
    refine_by_swaps(picture, refined, passes);
    EXPECT_EQ(counts(refined.indices), counts(diffused.indices)) << passes;
    EXPECT_EQ(refined.palette, diffused.palette);
    const double after = blurred_difference(picture, refined.indices);
    EXPECT_LT(after, before) << passes << " passes";
    if (passes == 1) {
      EXPECT_LT(after, 0.95 * before);
    }
    before = after;
  }
}

// On a device the swaps are judged by its colors' light against the light
// wanted: the counts kept, and the planes as the device shows them nearer
// to the wanted picture in one pass: by more than 5 % on the LED panel;
// on the reflective LCD, whose colors are all near one another, the
// diffusion alone is within 0.9 Delta E and a pass gains less.
TEST(Refinement, OnADeviceSwapsBringItsColorsNearerTheWantedPicture) {
  const Picture picture = photo_like(120, 80, 5);
  const struct {
    const char* name;
    PlaneDevice device;
    double at_most;  // of the diffusion's difference
  } cases[] = {
      {"LED panel", tests::with_coordinates(tests::led_panel()), 0.95},
      {"reflective LCD", tests::with_coordinates(tests::reflective_lcd()),
       0.999}};
  for (const auto& c : cases) {
    const IndexedColors diffused = diffuse_onto_planes(picture, c.device);
    const double before =
        blurred_difference(picture, diffused.indices, &c.device);
    IndexedColors refined = diffused;
    refine_by_swaps(picture, refined, 1, c.device);
    EXPECT_EQ(counts(refined.indices), counts(diffused.indices)) << c.name;
    EXPECT_LT(blurred_difference(picture, refined.indices, &c.device),
              c.at_most * before)
        << c.name;
  }
}

// The diffusion alone leaves a navy this dark uneven from band to band
// (its rare green dots come in bursts); the refinement evens it out.
TEST(Refinement, EveryBandOfEightRowsOfAFlatDarkNavyHoldsItsLight) {
  const Rgb navy = {4, 7, 26};
  Picture picture;
  picture.width = 512;
  picture.height = 200;
  for (std::size_t i = 0; i < 512 * 200; ++i) tests::append(picture.rgb, navy);
  IndexedColors colors = diffuse_onto_planes(picture);
  refine_by_swaps(picture, colors, 2);
  for (std::size_t top = 0; top < 200; top += 8) {
    for (const auto& [bit, value] :
         {std::pair{2, navy.r}, std::pair{4, navy.g}, std::pair{1, navy.b}}) {
      double lit = 0;
      for (std::size_t i = top * 512; i < (top + 8) * 512; ++i)
        lit += (colors.indices[i] & bit) != 0 ? 1 : 0;
      EXPECT_NEAR(lit / (8 * 512), base::channel_linear_light(value), 0.005)
          << "rows " << top << " to " << top + 7 << ", bit " << bit;
    }
  }
}

// The bands of rows go to the threads in any order: the same indices for
// one thread as for many, to the byte, on a picture of several bands.
TEST(Refinement, AnyNumberOfThreadsGivesTheSameIndices) {
  const Picture picture = photo_like(70, 200, 8);
  for (const PlaneDevice& device :
       {ideal_device(), tests::with_coordinates(tests::led_panel())}) {
    const IndexedColors diffused = diffuse_onto_planes(picture, device);
    IndexedColors one = diffused;
    refine_by_swaps(picture, one, 2, device, 1);
    EXPECT_NE(one.indices, diffused.indices);
    for (const unsigned threads : {2u, 3u, 8u}) {
      IndexedColors many = diffused;
      refine_by_swaps(picture, many, 2, device, threads);
      EXPECT_EQ(many.indices, one.indices) << threads << " threads";
    }
  }
}

// The refinement streams through a window of bands: on a picture of 14
// bands, taller than the least windows (the passes' 2 x passes +
// 4 bands), every window and number of threads gives the indices of the
// whole picture held at once, and no band reads a row outside the window
// (which throws WindowFault).
TEST(Refinement, AnyWindowGivesTheIndicesOfTheWholePicture) {
  const Picture picture = photo_like(16, 430, 12);
  const IndexedColors diffused = diffuse_onto_planes(picture);
  const std::size_t bands = (430 + 31) / 32;
  const struct {
    int passes;
    unsigned threads;
    std::size_t window;
  } cases[] = {{1, 1, 6}, {2, 1, 8},  {2, 3, 8},
               {2, 8, 8}, {3, 2, 10}, {3, 8, 11}};
  for (const auto& c : cases) {
    IndexedColors whole = diffused;
    refine_in_window(picture, whole, c.passes, ideal_device(), 1, bands);
    IndexedColors streamed = diffused;
    EXPECT_NO_THROW(refine_in_window(picture, streamed, c.passes,
                                     ideal_device(), c.threads, c.window))
        << c.passes << " passes, " << c.threads << " threads, window "
        << c.window;
    EXPECT_EQ(streamed.indices, whole.indices)
        << c.passes << " passes, " << c.threads << " threads, window "
        << c.window;
  }
}

// The indices of fixed pictures after two passes, hashed: every platform
// the cross stage runs (armhf, aarch64, s390x) must give these very bytes.
// Bands of rows are refined by parity: an even number of bands, and an odd
// one, whose last band only the first parity has.
TEST(Refinement, EveryMachineGivesTheSameIndices) {
  const struct {
    std::size_t height;
    std::uint64_t hash;
  } cases[] = {{61, 5311734700802955140u}, {70, 2927015481096060383u}};
  const auto hash = tests::fnv1a;
  for (const auto& c : cases) {
    const Picture picture = photo_like(97, c.height, 2026);
    IndexedColors colors = diffuse_onto_planes(picture);
    refine_by_swaps(picture, colors, 2, 3);
    EXPECT_EQ(hash(colors.indices), c.hash) << c.height << " rows";
    // The corners as a device are no device at all.
    IndexedColors ideal = diffuse_onto_planes(picture);
    refine_by_swaps(picture, ideal, 2, tests::with_srgb_curve(ideal_device()),
                    3);
    EXPECT_EQ(hash(ideal.indices), c.hash) << c.height << " rows, ideal";
  }
  // Fourteen bands through the least window of 2 passes, 8 bands: the
  // streamed refinement gives what the whole picture held at once gave
  // before the refinement streamed.
  {
    const Picture picture = photo_like(16, 430, 12);
    IndexedColors colors = diffuse_onto_planes(picture);
    refine_in_window(picture, colors, 2, ideal_device(), 3, 8);
    EXPECT_EQ(hash(colors.indices), 18383598472063893602u) << "430 rows";
  }
  // A device's swaps, summed in double, on every machine.
  const Picture picture = photo_like(97, 70, 2026);
  const PlaneDevice device = tests::with_coordinates(tests::led_panel());
  IndexedColors colors = diffuse_onto_planes(picture, device);
  refine_by_swaps(picture, colors, 2, device, 3);
  EXPECT_EQ(hash(colors.indices), 12602085106160061160u);
}

}  // namespace
}  // namespace indexing

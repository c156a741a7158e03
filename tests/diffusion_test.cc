// The diffusion onto the eight plane colors, in memory: the palette in code
// order, a flat gray by hand, the mean light of flat colors in the whole
// and in every band of rows, the error's spread by hand, indexed pictures
// as their colors, and output that every machine must give bit for bit.
#include "dither/diffusion.h"
#include "dither/error_rows.h"
#include "dither/row_diffusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/cielab.h"
#include "plane_devices.h"
#include "random_bytes.h"
#include "rgb_bytes.h"
#include "test_support.h"

namespace indexing {
namespace {

using tests::append;

Picture flat(std::size_t width, std::size_t height, Rgb color) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  for (std::size_t i = 0; i < width * height; ++i) {
    append(picture.rgb, color);
  }
  return picture;
}

// The mean linear light of one primary (a color code bit) over `indices`.
double mean_light(const std::vector<std::uint8_t>& indices, int bit) {
  double on = 0;
  for (const std::uint8_t i : indices) on += (i & bit) != 0 ? 1 : 0;
  return on / double(indices.size());
}

TEST(Diffusion, ThePaletteIsTheEightPlaneColorsInCodeOrder) {
  const std::vector<Rgb> expected = {
      {0, 0, 0},   {0, 0, 255},   {255, 0, 0},   {255, 0, 255},
      {0, 255, 0}, {0, 255, 255}, {255, 255, 0}, {255, 255, 255}};
  EXPECT_EQ(plane_palette(), expected);
  const IndexedColors result = diffuse_onto_planes(flat(3, 2, {1, 2, 3}));
  EXPECT_EQ(result.palette, expected);
  EXPECT_EQ(result.indices.size(), 6u);
}

// sRGB 128 is 21.6 % of white's light: black and white pixels in that
// share, not half and half as its value 128 / 255 would have it, and not a
// quarter, which an error clamped at each pixel gives.
TEST(Diffusion, AFlatGrayIsBlackAndWhiteInTheShareOfItsLight) {
  const IndexedColors result =
      diffuse_onto_planes(flat(256, 256, {128, 128, 128}));
  for (const std::uint8_t i : result.indices)
    ASSERT_TRUE(i == 0 || i == 7) << int{i};
  const double light = base::channel_linear_light(128);
  EXPECT_NEAR(light, 0.2158, 0.0001);
  EXPECT_NEAR(mean_light(result.indices, 1), light, 0.002);
}

// Each primary's share of lit pixels is the flat color's light in it, for
// dark, light, saturated and muted colors; a plane color is itself.
TEST(Diffusion, FlatColorsKeepTheirLightInEachPrimary) {
  const Rgb colors[] = {{200, 100, 50}, {10, 10, 10},    {250, 240, 230},
                        {0, 90, 200},   {255, 0, 0},     {128, 128, 0},
                        {30, 200, 30},  {255, 255, 255}, {0, 0, 0}};
  for (const Rgb& c : colors) {
    const IndexedColors result = diffuse_onto_planes(flat(128, 128, c));
    const std::string where = std::to_string(c.r) + " " + std::to_string(c.g) +
                              " " + std::to_string(c.b);
    EXPECT_NEAR(mean_light(result.indices, 2), base::channel_linear_light(c.r),
                0.005)
        << where;
    EXPECT_NEAR(mean_light(result.indices, 4), base::channel_linear_light(c.g),
                0.005)
        << where;
    EXPECT_NEAR(mean_light(result.indices, 1), base::channel_linear_light(c.b),
                0.005)
        << where;
  }
}

// Every band of eight rows, from the first to the last, holds the flat
// color's light in each primary: within a quarter of it, or within 0.005
// of full light for the dark ones, whose few lit pixels a band can only
// hold to a few. A diffusion that starts from no error leaves the top rows
// of a dark color black while the error builds up; one that pours the
// error no row below can take into the last row makes it too light.
TEST(Diffusion, EveryBandOfEightRowsHoldsTheLightOfAFlatColor) {
  // (A navy as dark as sRGB 4, 7, 26 needs the refinement too:
  // refinement_test.cc.)
  const Rgb colors[] = {{10, 10, 10},   {30, 60, 20},    {128, 128, 128},
                        {20, 0, 0},     {0, 40, 90},     {200, 100, 50},
                        {250, 240, 230}, {60, 60, 60}};
  for (const auto& [width, height] :
       {std::pair<std::size_t, std::size_t>{512, 200}, {97, 96}, {64, 13}}) {
    for (const Rgb& c : colors) {
      const IndexedColors result = diffuse_onto_planes(flat(width, height, c));
      for (std::size_t top = 0; top < height; top += 8) {
        // The last band is the last eight rows.
        const std::size_t first = std::min(top, height - 8);
        const std::vector<std::uint8_t> band(
            result.indices.begin() + std::ptrdiff_t(first * width),
            result.indices.begin() + std::ptrdiff_t((first + 8) * width));
        for (const auto& [bit, value] :
             {std::pair{2, c.r}, std::pair{4, c.g}, std::pair{1, c.b}}) {
          const double light = base::channel_linear_light(value);
          EXPECT_NEAR(mean_light(band, bit), light,
                      std::max(0.25 * light, 0.005))
              << int{c.r} << " " << int{c.g} << " " << int{c.b} << ", "
              << width << " x " << height << ", rows " << first << " to "
              << first + 7 << ", bit " << bit;
        }
      }
    }
  }
}

// On a device, each channel's mean light over a flat area is the light
// wanted of it, as the device's colors give it off, for dark, mid and
// saturated colors on two devices unlike the corners and each other.
TEST(Diffusion, OnADeviceFlatColorsAverageToTheWantedLight) {
  const Rgb colors[] = {{200, 100, 50}, {10, 10, 10}, {0, 90, 200},
                        {128, 128, 128}, {30, 200, 30}, {180, 20, 160},
                        {0, 0, 0},      {90, 170, 150}};
  for (const auto& [name, device] :
       {std::pair{"LED panel", tests::with_coordinates(tests::led_panel())},
        std::pair{"reflective LCD",
                  tests::with_coordinates(tests::reflective_lcd())}}) {
    for (const Rgb& c : colors) {
      const Picture picture = flat(128, 128, c);
      float wanted[3];
      device.wanted(picture.rgb.data(), 1, wanted);
      const IndexedColors result = diffuse_onto_planes(picture, device);
      EXPECT_EQ(result.palette, plane_palette());
      double mean[3] = {0, 0, 0};
      for (const std::uint8_t i : result.indices) {
        ASSERT_LT(i, 8) << name;
        const std::array<float, 3> light = tests::light(device, i);
        for (std::size_t k = 0; k < 3; ++k) mean[k] += light[k];
      }
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(mean[k] / double(result.indices.size()), wanted[k], 0.005)
            << name << ", " << int{c.r} << " " << int{c.g} << " " << int{c.b}
            << ", channel " << k;
      }
    }
  }
}

// The error's spread, worked by hand on rows three pixels wide: one pixel
// of the first row (left to right, or right to left) has an error of 1 in
// red, every other pixel none, and each pixel's red waiting in both rows
// is as the filter has it: half ahead, a quarter below, a quarter below
// behind; at the row's end the half goes on to the pixel below, and below
// behind the first pixel it leaves the picture.
TEST(Diffusion, EachPixelsErrorIsSpreadHalfAheadAndAQuarterToEachBelow) {
  struct Case {
    const char* what;
    bool left_to_right;       // the first row's direction; the second's is
                              // the other
    std::size_t x;            // the pixel with the error
    float first[3], second[3];  // red waiting, by x
  };
  const Case cases[] = {
      {"first pixel: half ahead, a quarter below, a quarter leaves", true, 0,
       {0, 0.5f, 0}, {0.25f, 0, 0}},
      {"middle pixel: half ahead, a quarter below and below behind", true, 1,
       {0, 0, 0.5f}, {0.25f, 0.25f, 0}},
      {"last pixel: half and a quarter below, a quarter below behind", true,
       2, {0, 0, 0}, {0, 0.25f, 0.75f}},
      {"right to left, first pixel", false, 2, {0, 0.5f, 0}, {0, 0, 0.25f}},
      {"right to left, middle pixel", false, 1, {0.5f, 0, 0}, {0, 0.25f, 0.25f}},
      {"right to left, last pixel", false, 0, {0, 0, 0}, {0.75f, 0.25f, 0}},
  };
  for (const Case& c : cases) {
    ErrorRows errors(std::vector<Linear>(3, Linear{0, 0, 0}));
    for (int row = 0; row < 2; ++row) {
      const bool left_to_right = (row == 0) == c.left_to_right;
      for (std::size_t n = 0; n < 3; ++n) {
        const std::size_t x = left_to_right ? n : 2 - n;
        EXPECT_EQ(errors.waiting(x).r, (row == 0 ? c.first : c.second)[x])
            << c.what << ": row " << row << ", pixel " << x;
        const float error = row == 0 && x == c.x ? 1.0f : 0.0f;
        errors.pass_on({error, 0, 0}, x, n == 0, left_to_right);
      }
      errors.next_row();
    }
  }
}

// A row at once (run_row, as the diffusion runs) spreads each error as
// pixel by pixel (waiting and pass_on) does, whether a pixel's error comes
// from the quick path or the slow one, in both directions, over rows.
TEST(Diffusion, ARowAtOnceSpreadsTheErrorAsPixelByPixel) {
  tests::Random random(41);
  const auto any = [&] {
    return static_cast<float>(random() % 2001) / 1000.0f - 1.0f;
  };
  constexpr std::size_t kWidth = 9;
  std::vector<Linear> seed(kWidth);
  for (Linear& e : seed) e = {any(), any(), any()};
  ErrorRows at_once(seed), by_pixel(seed);
  for (int row = 0; row < 6; ++row) {
    const bool left_to_right = row % 2 == 0;
    std::vector<Linear> errors(kWidth);
    for (Linear& e : errors) e = {any(), any(), any()};
    std::vector<Linear> waited(kWidth);
    for (std::size_t n = 0; n < kWidth; ++n) {
      const std::size_t x = left_to_right ? n : kWidth - 1 - n;
      waited[x] = by_pixel.waiting(x);
      by_pixel.pass_on(errors[x], x, n == 0, left_to_right);
    }
    by_pixel.next_row();
    at_once.run_row(
        left_to_right,
        [&](std::size_t x, const Lanes& waiting, Lanes& error, Lanes& half) {
          EXPECT_EQ(linear(waiting).r, waited[x].r) << row << ", " << x;
          EXPECT_EQ(linear(waiting).b, waited[x].b) << row << ", " << x;
          if (x % 3 == 1) return false;
          error = lanes(errors[x]);
          half = error * 0.5f;
          return true;
        },
        [&](std::size_t x, const Lanes& waiting) {
          EXPECT_EQ(linear(waiting).g, waited[x].g) << row << ", " << x;
          return lanes(errors[x]);
        });
  }
}

// Rows handed over one at a time give the whole picture's indices: fewer
// rows than the lead-in mirrors, more, a line either way, and on a device.
TEST(Diffusion, RowByRowGivesTheWholePicturesIndices) {
  tests::Random random(43);
  const struct {
    std::size_t width, height;
  } sizes[] = {{37, 2}, {37, 150}, {23, 193}, {19, 260}, {1, 300}, {300, 1}};
  for (const auto& size : sizes) {
    for (const PlaneDevice& device :
         {ideal_device(), tests::with_coordinates(tests::led_panel())}) {
      Picture picture;
      picture.width = size.width;
      picture.height = size.height;
      picture.rgb.resize(3 * size.width * size.height);
      tests::fill_random(picture.rgb, random);
      std::vector<std::uint8_t> indices(size.width * size.height, 9);
      RowDiffusion rows(size.width, size.height, device, indices.data());
      for (std::size_t y = 0; y < size.height; ++y)
        rows.add_row(&picture.rgb[3 * size.width * y]);
      EXPECT_EQ(indices, diffuse_onto_planes(picture, device).indices)
          << size.width << " x " << size.height;
    }
  }
}

TEST(Diffusion, AnIndexedPictureIsDiffusedAsItsColors) {
  tests::Random random(19);
  Picture indexed;
  indexed.width = 33;
  indexed.height = 7;
  for (int i = 0; i < 5; ++i) {
    indexed.palette.push_back({static_cast<std::uint8_t>(random()),
                               static_cast<std::uint8_t>(random()),
                               static_cast<std::uint8_t>(random())});
  }
  for (std::size_t i = 0; i < 33 * 7; ++i) {
    indexed.indices.push_back(static_cast<std::uint8_t>(random() % 5));
  }
  Picture rgb = indexed;
  expand_to_rgb(rgb);
  EXPECT_EQ(diffuse_onto_planes(indexed).indices,
            diffuse_onto_planes(rgb).indices);
}

// Odd and extreme sizes: one pixel, one row, one column. A line has no
// rows beside it to share its error with: it keeps its light to within
// one pixel's.
TEST(Diffusion, OnePixelOneRowAndOneColumn) {
  EXPECT_EQ(diffuse_onto_planes(flat(1, 1, {200, 30, 30})).indices,
            std::vector<std::uint8_t>{2});
  for (const auto& [w, h] :
       {std::pair<std::size_t, std::size_t>{1000, 1}, {1, 1000}}) {
    for (const Rgb& c : {Rgb{128, 128, 128}, Rgb{4, 7, 26}, Rgb{250, 5, 90}}) {
      const IndexedColors result = diffuse_onto_planes(flat(w, h, c));
      for (const auto& [bit, value] :
           {std::pair{2, c.r}, std::pair{4, c.g}, std::pair{1, c.b}}) {
        EXPECT_NEAR(mean_light(result.indices, bit) * 1000,
                    base::channel_linear_light(value) * 1000, 1.0)
            << w << " x " << h << ", " << int{c.r} << " " << int{c.g} << " "
            << int{c.b} << ", bit " << bit;
      }
    }
  }
}

// The indices of a fixed picture, hashed: every platform the cross stage
// runs (armhf, aarch64, s390x) must give these very bytes, so a change in
// how the floating point is rounded anywhere fails here.
TEST(Diffusion, EveryMachineGivesTheSameIndices) {
  tests::Random random(2026);
  Picture picture;
  picture.width = 97;
  picture.height = 61;
  for (std::size_t y = 0; y < picture.height; ++y) {
    for (std::size_t x = 0; x < picture.width; ++x) {
      const auto noise = [&] { return static_cast<int>(random() % 41) - 20; };
      const auto clamp = [](int v) {
        return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      };
      picture.rgb.push_back(clamp(static_cast<int>(x * 255 / 96) + noise()));
      picture.rgb.push_back(clamp(static_cast<int>(y * 255 / 60) + noise()));
      picture.rgb.push_back(clamp(128 + noise()));
    }
  }
  const auto hash = tests::fnv1a;
  EXPECT_EQ(hash(diffuse_onto_planes(picture).indices), 3534209308389360796u);
  // The corners as a device, with or without a `wanted` of the sRGB curve,
  // are no device at all.
  EXPECT_EQ(hash(diffuse_onto_planes(picture, ideal_device()).indices),
            3534209308389360796u);
  EXPECT_EQ(hash(diffuse_onto_planes(
                     picture, tests::with_srgb_curve(ideal_device()))
                     .indices),
            3534209308389360796u);
  // A larger picture of many colors: 192 x 160 pixels of random colors
  // over ramps.
  tests::Random many(37);
  Picture large;
  large.width = 192;
  large.height = 160;
  for (std::size_t y = 0; y < large.height; ++y) {
    for (std::size_t x = 0; x < large.width; ++x) {
      const auto mixed = [&](std::size_t ramp) {
        return static_cast<std::uint8_t>((ramp + many() % 128) % 256);
      };
      large.rgb.push_back(mixed(x * 255 / 191));
      large.rgb.push_back(mixed(y * 255 / 159));
      large.rgb.push_back(mixed((x + y) * 255 / 350));
    }
  }
  EXPECT_EQ(hash(diffuse_onto_planes(large).indices), 4802978460849119730u);
  // And a device, on every machine.
  EXPECT_EQ(hash(diffuse_onto_planes(
                     picture, tests::with_coordinates(tests::reflective_lcd()))
                     .indices),
            8871641944983133050u);
}

}  // namespace
}  // namespace indexing

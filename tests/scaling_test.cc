// Scaling in memory: a checkerboard shrunk to its mean light, a step
// enlarged by hand-worked interpolation, flat colors kept through every
// factor, the height's rounding, odd and extreme sizes, and the limit.
#include "resample/scaling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rgb_bytes.h"
#include "test_support.h"

namespace indexing {
namespace {

using tests::append;

Picture rgb_picture(std::size_t width, std::size_t height,
                    std::vector<std::uint8_t> rgb) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb = std::move(rgb);
  return picture;
}

Picture flat(std::size_t width, std::size_t height, Rgb c) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < width * height; ++i) append(rgb, c);
  return rgb_picture(width, height, rgb);
}

Picture scaled(Picture picture, std::size_t width) {
  EXPECT_TRUE(scale_to_width(picture, width, "picture").is_ok());
  return picture;
}

// A 4 x 4 checkerboard of 2 x 2 squares, black and white, shrunk by 2:
// each pixel averages two black and two white, half of white's light,
// which is sRGB 188 (0.5 encoded is 187.5), not the 128 of averaging the
// values.
TEST(Scaling, ACheckerboardShrinksToItsMeanLight) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t v = (x / 2 + y / 2) % 2 == 0 ? 0 : 255;
      append(rgb, {v, v, v});
    }
  }
  // Pixel by pixel too: a checkerboard of single pixels.
  std::vector<std::uint8_t> fine;
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t v = (i % 4 + i / 4) % 2 == 0 ? 0 : 255;
    append(fine, {v, v, v});
  }
  for (const auto& [from, to] :
       {std::pair{rgb, std::size_t{1}}, std::pair{fine, std::size_t{2}}}) {
    const Picture result = scaled(rgb_picture(4, 4, from), to);
    EXPECT_EQ(result.width, to);
    EXPECT_EQ(result.height, to);
    EXPECT_EQ(result.rgb, std::vector<std::uint8_t>(3 * to * to, 188));
  }
}

// Black then white, 2 x 1, to 4 wide: the new centres fall at -1/4, 1/4,
// 3/4 and 5/4 of the old pixels; outside the old centres the edge pixel
// holds, between them the light is interpolated: 0, 1/4, 3/4, 1 of white,
// sRGB 0, 137, 225, 255. The height, 1 * 4 / 2, is 2.
TEST(Scaling, EnlargingInterpolatesTheLight) {
  const Picture result = scaled(rgb_picture(2, 1, {0, 0, 0, 255, 255, 255}), 4);
  ASSERT_EQ(result.height, 2u);
  std::vector<std::uint8_t> row;
  for (const std::uint8_t v : {0, 137, 225, 255}) append(row, {v, v, v});
  std::vector<std::uint8_t> expected = row;
  expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(result.rgb, expected);
}

// Weights that add up to 1 keep a flat color exactly, shrinking or
// enlarging by any factor, and every channel value comes back as itself.
TEST(Scaling, FlatColorsStayExactlyThemselves) {
  for (int v = 0; v < 256; ++v) {
    const auto c = static_cast<std::uint8_t>(v);
    const Rgb color{c, static_cast<std::uint8_t>(255 - v),
                    static_cast<std::uint8_t>(v / 3)};
    for (const auto& [w, h, to] :
         {std::tuple<std::size_t, std::size_t, std::size_t>{7, 5, 3},
          {3, 5, 7},
          {1000, 3, 999},
          {13, 1, 1}}) {
      const Picture result = scaled(flat(w, h, color), to);
      EXPECT_EQ(result.rgb, flat(to, result.height, color).rgb)
          << v << ": " << w << " x " << h << " to " << to;
    }
  }
}

TEST(Scaling, TheHeightIsRoundedAndAtLeastOne) {
  const struct {
    std::size_t width, height, to, expected;
  } cases[] = {
      {4, 3, 2, 2},                                // 1.5, half up
      {3, 2, 2, 1},                                // 1.33
      {3, 4, 2, 3},                                // 2.67
      {100, 1, 10, 1},                             // 0.1, at least one row
      {1, 1, 5, 5},                                // a pixel enlarged
      {2, 1, 1, 1},                                // 0.5
      {640, 480, 512, 384}, {451, 300, 512, 341},  // 340.6
  };
  for (const auto& c : cases) {
    const Framing f = frame(c.width, c.height, ScaleTarget(c.to));
    EXPECT_EQ(f.width, c.to);
    EXPECT_EQ(f.height, c.expected)
        << c.width << " x " << c.height << " to " << c.to;
  }
}

// One pixel, one row, and a width larger than the picture.
TEST(Scaling, OddAndExtremeSizes) {
  const Picture pixel = scaled(flat(1, 1, {9, 99, 199}), 6);
  EXPECT_EQ(pixel.height, 6u);
  EXPECT_EQ(pixel.rgb, flat(6, 6, {9, 99, 199}).rgb);

  // A row of ten, pairs of black and white, halved: one row of five grays
  // of half light.
  std::vector<std::uint8_t> row;
  for (int i = 0; i < 10; ++i) {
    const std::uint8_t v = i % 2 == 0 ? 0 : 255;
    append(row, {v, v, v});
  }
  const Picture halved = scaled(rgb_picture(10, 1, row), 5);
  EXPECT_EQ(halved.height, 1u);
  EXPECT_EQ(halved.rgb, std::vector<std::uint8_t>(15, 188));

  const Picture same = scaled(flat(3, 2, {1, 2, 3}), 3);
  EXPECT_EQ(same.rgb, flat(3, 2, {1, 2, 3}).rgb);
}

TEST(Scaling, AnIndexedPictureIsScaledAsItsColors) {
  Picture indexed;
  indexed.width = 3;
  indexed.height = 2;
  indexed.palette = {{0, 0, 0}, {255, 128, 7}};
  indexed.indices = {0, 1, 1, 1, 0, 1};
  Picture rgb = indexed;
  expand_to_rgb(rgb);
  const Picture a = scaled(indexed, 5), b = scaled(rgb, 5);
  EXPECT_FALSE(a.indexed());
  EXPECT_EQ(a.rgb, b.rgb);
}

// The scaled bytes of fixed noisy pictures, hashed: the sums run in one
// order, so the result is the same on every machine and through every path
// the rows take.
TEST(Scaling, TheSameBytesEverywhere) {
  const struct {
    std::size_t width, height, to;
    std::uint64_t hash;
  } cases[] = {
      {97, 61, 31, 18301730186117439730u},  // shrunk by a factor of about 3
      {1999, 1333, 512,
       11925789696220125033u},               // by about 4, as a photograph is
      {97, 61, 200, 12018771994491503010u},  // enlarged
      // A pixel's column enlarged to 2 x 131072: positions down it reach
      // 2^34, past what 32 bits hold.
      {1, 1 << 16, 2, 1333493278770733663u},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> rgb(3 * c.width * c.height);
    std::uint32_t state = 12345;
    for (std::uint8_t& v : rgb) {
      state = state * 1664525u + 1013904223u;
      v = static_cast<std::uint8_t>(state >> 24);
    }
    const Picture result = scaled(rgb_picture(c.width, c.height, rgb), c.to);
    EXPECT_EQ(tests::fnv1a(result.rgb), c.hash) << c.width << " x " << c.height << " to " << c.to;
  }
}

TEST(Scaling, MoreThanTheMostPixelsIsRefusedAndChangesNothing) {
  Picture picture = flat(1, 1, {1, 2, 3});
  const base::Status s = scale_to_width(picture, 20000, "tall.ppm");
  EXPECT_FALSE(s.is_ok());
  EXPECT_EQ(picture.width, 1u);
  EXPECT_EQ(picture.rgb, (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace indexing

// sepindex's library in memory: CIELAB against sepmap's, the way
// back to sRGB, the nearest-color search against a search of every color,
// the quantizer's promise that each pixel gets its nearest palette color,
// and the EXIF orientation's tag and turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "color/float_lab.h"
#include "mapping/color_difference.h"
#include "picture/orientation.h"
#include "quantize/nearest_color.h"
#include "quantize/quantizer.h"
#include "random_bytes.h"
#include "test_support.h"

namespace indexing {
namespace {

using tests::Random;

Rgb random_rgb(Random& random) {
  return {static_cast<std::uint8_t>(random()),
          static_cast<std::uint8_t>(random()),
          static_cast<std::uint8_t>(random())};
}

// The lowest index among the nearest, by looking at every color.
std::uint32_t nearest_of_all(const std::vector<FloatLab>& colors,
                             const FloatLab& query) {
  std::uint32_t best = 0;
  for (std::uint32_t i = 1; i < colors.size(); ++i) {
    if (distance_squared(query, colors[i]) <
        distance_squared(query, colors[best])) {
      best = i;
    }
  }
  return best;
}

// sepmap's CIELAB, which its tests hold to published values, is the
// reference: sepindex's, in float, must stay within float rounding of it.
TEST(FloatLab, AgreesWithSepmapsCielab) {
  Random random(3);
  for (int i = 0; i < 100000; ++i) {
    const Rgb color = random_rgb(random);
    const FloatLab lab = to_lab(color);
    const base::Lab reference = mapping::cielab(mapping::linear_light(color));
    EXPECT_NEAR(lab.l, reference.l, 1e-4)
        << int{color.r} << " " << int{color.g} << " " << int{color.b};
    EXPECT_NEAR(lab.a, reference.a, 1e-4)
        << int{color.r} << " " << int{color.g} << " " << int{color.b};
    EXPECT_NEAR(lab.b, reference.b, 1e-4)
        << int{color.r} << " " << int{color.g} << " " << int{color.b};
  }
  for (int v = 0; v < 256; ++v) {
    const auto gray = static_cast<std::uint8_t>(v);
    const FloatLab lab = to_lab({gray, gray, gray});
    EXPECT_NEAR(lab.a, 0, 1e-4) << v;
    EXPECT_NEAR(lab.b, 0, 1e-4) << v;
  }
}

// Every fourth value of each channel, and 255: sepindex's CIELAB and
// sepmap's, hashed, are the same on every machine. Grays, whose a* and b*
// are differences of nearly equal cube roots, are where a fused
// multiply-add or another cube root shows first.
TEST(FloatLab, TheSameValuesEverywhere) {
  std::uint64_t floats = 14695981039346656037ull;  // FNV-1a
  std::uint64_t doubles = floats;
  const auto add = [](std::uint64_t& hash, std::uint64_t bits) {
    hash = (hash ^ bits) * 1099511628211ull;
  };
  for (int r = 0; r <= 256; r += 4) {
    for (int g = 0; g <= 256; g += 4) {
      for (int b = 0; b <= 256; b += 4) {
        const Rgb color{static_cast<std::uint8_t>(std::min(r, 255)),
                        static_cast<std::uint8_t>(std::min(g, 255)),
                        static_cast<std::uint8_t>(std::min(b, 255))};
        const FloatLab lab = to_lab(color);
        for (const float v : {lab.l, lab.a, lab.b}) {
          add(floats, std::bit_cast<std::uint32_t>(v));
        }
        const base::Lab reference =
            mapping::cielab(mapping::linear_light(color));
        for (const double v : {reference.l, reference.a, reference.b}) {
          add(doubles, std::bit_cast<std::uint64_t>(v));
        }
      }
    }
  }
  EXPECT_EQ(floats, 6602674971792439069u);
  EXPECT_EQ(doubles, 12588607802020271026u);
}

TEST(FloatLab, NearestRgbOfAColorsLabIsTheColor) {
  Random random(1);
  for (int i = 0; i < 20000; ++i) {
    const Rgb color = random_rgb(random);
    EXPECT_EQ(nearest_rgb(to_lab(color)), color)
        << int{color.r} << " " << int{color.g} << " " << int{color.b};
  }
  // Out of gamut: the nearest color that exists.
  EXPECT_EQ(nearest_rgb({110, 0, 0}), (Rgb{255, 255, 255}));
  EXPECT_EQ(nearest_rgb({-5, 0, 0}), (Rgb{0, 0, 0}));
}

// Palettes of every size, some with repeated colors (ties) and some of
// near colors, searched from random guesses.
TEST(NearestColor, AgreesWithASearchOfEveryColor) {
  Random random(2);
  for (const std::size_t size : {1, 2, 3, 16, 100, 256}) {
    for (int palette_kind = 0; palette_kind < 3; ++palette_kind) {
      std::vector<FloatLab> colors;
      for (std::size_t i = 0; i < size; ++i) {
        if (palette_kind == 1 && i % 3 == 2) {
          colors.push_back(colors[random() % i]);  // a repeated color
        } else if (palette_kind == 2) {
          const auto near = static_cast<std::uint8_t>(100 + random() % 8);
          colors.push_back(
              to_lab({near, near, static_cast<std::uint8_t>(random())}));
        } else {
          colors.push_back(to_lab(random_rgb(random)));
        }
      }
      const NearestColor nearest(colors);
      for (int q = 0; q < 3000; ++q) {
        const FloatLab query =
            q % 4 == 0 ? colors[random() % size] : to_lab(random_rgb(random));
        const auto guess = static_cast<std::uint32_t>(random() % size);
        ASSERT_EQ(nearest.nearest(query, guess), nearest_of_all(colors, query))
            << "palette of " << size << ", kind " << palette_kind << ", query "
            << q;
      }
    }
  }
}

// The palette and indices of a picture of many colors, hashed: every
// machine the cross stage runs (armhf, aarch64, s390x) must give these very
// bytes, as the quantizer's arithmetic is built without contraction and its
// CIELAB is the same everywhere.
TEST(Quantizer, EveryMachineGivesTheSamePalette) {
  Random random(11);
  std::vector<std::uint8_t> rgb(3 * 20000);
  tests::fill_random(rgb, random);
  // Smooth runs between random colors, as a photograph's neighbours are.
  for (std::size_t i = 3; i < rgb.size(); ++i) {
    if (i % 48 >= 3) rgb[i] = static_cast<std::uint8_t>((rgb[i] + rgb[i - 3]) / 2);
  }
  const IndexedColors result = index_colors(rgb, 256);
  std::vector<std::uint8_t> bytes;
  for (const Rgb& c : result.palette) bytes.insert(bytes.end(), {c.r, c.g, c.b});
  bytes.insert(bytes.end(), result.indices.begin(), result.indices.end());
  EXPECT_EQ(result.palette.size(), 256u);
  EXPECT_EQ(tests::fnv1a(bytes), 11464358474856737908u);
}

// However many colors a picture has, each pixel's index is of a palette
// color nearest to it, every palette color is used, and each is where the
// k-means passes leave it: within 2 Delta E of the mean of its pixels (the
// passes stop before the means do, and each is rounded to an sRGB color;
// the median cut's boxes alone leave some 4 to 5 away).
TEST(Quantizer, EachPixelGetsItsNearestPaletteColor) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> rgb;
    std::size_t colors;
  };
  std::vector<Case> cases;
  Random random(3);
  for (const std::size_t colors : {1, 7, 64, 256}) {
    std::vector<std::uint8_t> rgb(3 * 5000);
    tests::fill_random(rgb, random);
    cases.push_back({"random pixels", rgb, colors});
  }
  // Near colors, four to a cell of 4 x 4 x 4 RGB values: each must be
  // refined alone, or the palette gets one color a cell.
  std::vector<std::uint8_t> ramp;
  for (int v = 0; v < 256; ++v) ramp.insert(ramp.end(), 3, v);
  cases.push_back({"256 grays", ramp, 128});
  for (const Case& c : cases) {
    const std::string where = c.name + " to " + std::to_string(c.colors);
    const IndexedColors result = index_colors(c.rgb, c.colors);
    ASSERT_EQ(result.palette.size(), c.colors) << where;
    std::vector<FloatLab> palette;
    for (const Rgb& color : result.palette) palette.push_back(to_lab(color));
    std::vector<std::size_t> pixels_of(c.colors);
    std::vector<std::array<double, 3>> sums(c.colors);
    for (std::size_t i = 0; i < result.indices.size(); ++i) {
      const FloatLab pixel =
          to_lab({c.rgb[3 * i], c.rgb[3 * i + 1], c.rgb[3 * i + 2]});
      const std::uint8_t index = result.indices[i];
      // Equally near colors may be told apart either way.
      ASSERT_EQ(
          distance_squared(pixel, palette[index]),
          distance_squared(pixel, palette[nearest_of_all(palette, pixel)]))
          << where << ", pixel " << i;
      ++pixels_of[index];
      sums[index][0] += pixel.l;
      sums[index][1] += pixel.a;
      sums[index][2] += pixel.b;
    }
    for (std::size_t k = 0; k < c.colors; ++k) {
      ASSERT_GT(pixels_of[k], 0u) << where << ", palette color " << k;
      const double n = static_cast<double>(pixels_of[k]);
      EXPECT_LT(std::hypot(sums[k][0] / n - palette[k].l,
                           sums[k][1] / n - palette[k].a,
                           sums[k][2] / n - palette[k].b),
                2.0)
          << where << ", palette color " << k;
    }
  }
}

// A 3 x 2 picture whose pixels are their numbers 1 to 6, row by row, as
// each orientation shows it; worked out by hand from EXIF's definitions
// (6: the stored top row is the shown right column).
TEST(Orientation, EachTurnByHand) {
  const struct {
    int orientation;
    std::size_t width;
    std::vector<std::uint8_t> shown;
  } cases[] = {
      {1, 3, {1, 2, 3, 4, 5, 6}}, {2, 3, {3, 2, 1, 6, 5, 4}},
      {3, 3, {6, 5, 4, 3, 2, 1}}, {4, 3, {4, 5, 6, 1, 2, 3}},
      {5, 2, {1, 4, 2, 5, 3, 6}}, {6, 2, {4, 1, 5, 2, 6, 3}},
      {7, 2, {6, 3, 5, 2, 4, 1}}, {8, 2, {3, 6, 2, 5, 1, 4}},
  };
  for (const auto& c : cases) {
    Picture picture;
    picture.width = 3;
    picture.height = 2;
    for (std::uint8_t v = 1; v <= 6; ++v) {
      picture.rgb.insert(picture.rgb.end(), 3, v);
    }
    orient(picture, c.orientation);
    EXPECT_EQ(picture.width, c.width) << c.orientation;
    EXPECT_EQ(picture.height, 6 / c.width) << c.orientation;
    std::vector<std::uint8_t> shown;
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
      shown.push_back(picture.rgb[i]);
    }
    EXPECT_EQ(shown, c.shown) << c.orientation;
  }
}

// The tag in either byte order, after other tags; anything malformed,
// cut short or out of range reads as upright, never past the segment.
TEST(Orientation, TheTagReadsOnlyWithinTheSegment) {
  const auto segment = [](bool big_endian, std::uint32_t value,
                          std::uint16_t type, std::uint16_t entries) {
    std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    const auto put = [&](std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(
            v >> (8 * (big_endian ? bytes - 1 - i : i))));
      }
    };
    out.push_back(big_endian ? 'M' : 'I');
    out.push_back(big_endian ? 'M' : 'I');
    put(42, 2);
    put(8, 4);
    put(entries, 2);
    // A resolution (a RATIONAL, whose value is elsewhere), then the tag.
    put(0x011A, 2);
    put(5, 2);
    put(1, 4);
    put(100, 4);
    put(0x0112, 2);
    put(type, 2);
    put(1, 4);
    put(value, 2);
    put(0, 2);
    return out;
  };
  EXPECT_EQ(exif_orientation(segment(false, 6, 3, 2)), 6);
  EXPECT_EQ(exif_orientation(segment(true, 8, 3, 2)), 8);
  EXPECT_EQ(exif_orientation(segment(true, 0, 3, 2)), 1);
  EXPECT_EQ(exif_orientation(segment(true, 9, 3, 2)), 1);
  EXPECT_EQ(exif_orientation(segment(false, 6, 4, 2)), 1);  // not a SHORT
  EXPECT_EQ(exif_orientation(segment(false, 6, 3, 1)), 1);  // not listed
  std::vector<std::uint8_t> cut = segment(false, 6, 3, 2);
  cut.resize(cut.size() - 1);
  EXPECT_EQ(exif_orientation(cut), 1);
  std::vector<std::uint8_t> far = segment(false, 6, 3, 2);
  far[10] = 0xF0;  // the directory's offset, past the end
  EXPECT_EQ(exif_orientation(far), 1);
  std::vector<std::uint8_t> many = segment(false, 6, 3, 2);
  many[14] = 0xFF;  // more entries than there are bytes for
  many[15] = 0xFF;
  EXPECT_EQ(exif_orientation(many), 6);
  many.resize(6 + 8 + 2 + 12);  // the first entry only
  EXPECT_EQ(exif_orientation(many), 1);
  EXPECT_EQ(exif_orientation({}), 1);
}

}  // namespace
}  // namespace indexing

// sepindex, the built program, on JPEG, GIF, WebP, TIFF, HEIC, AVIF,
// JPEG XL and BMP pictures made here: each kind decoded exactly where the format is lossless, within the
// codec's rounding where it is lossy; each EXIF orientation; and truncated,
// corrupt, refused and oversized files, each with its one line, the old
// outputs left as they were and no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#if SEP_HAVE_TIFF
#include <tiff.h>
#endif

#if SEP_HAVE_LCMS2
#include "color_spaces.h"
#endif
#if SEP_HAVE_PNG
#include <png.h>

#include "png_encoder.h"
#endif
#include "format_encoders.h"
#include "random_bytes.h"
#include "sepindex_expectations.h"
#include "test_support.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

using Rgb = std::array<std::uint8_t, 3>;

// FRACTAL.DAT and the colors of FRACTAL.gpl.
struct Outputs {
  std::size_t width = 0, height = 0;
  Bytes indices;
  std::vector<Rgb> palette;

  Bytes rgb() const {
    Bytes pixels;
    for (const std::uint8_t i : indices) {
      if (i >= palette.size()) {
        ADD_FAILURE() << "index " << int{i} << " past the palette";
        break;
      }
      pixels.insert(pixels.end(), palette[i].begin(), palette[i].end());
    }
    return pixels;
  }
};

std::vector<Rgb> gimp_colors(const std::string& palette) {
  std::istringstream lines(palette);
  std::string line;
  std::vector<Rgb> colors;
  while (std::getline(lines, line)) {
    unsigned r, g, b;
    char tab;
    if (std::sscanf(line.c_str(), "%u %u %u%c", &r, &g, &b, &tab) == 4 &&
        tab == '\t') {
      colors.push_back({static_cast<std::uint8_t>(r),
                        static_cast<std::uint8_t>(g),
                        static_cast<std::uint8_t>(b)});
    }
  }
  return colors;
}

Bytes rgb_of(const std::vector<Rgb>& colors) {
  Bytes pixels;
  for (const Rgb& c : colors) pixels.insert(pixels.end(), c.begin(), c.end());
  return pixels;
}

std::uint8_t over_black(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>((c * a + 127) / 255);
}

class SepindexFormats : public ::testing::Test {
 protected:
  // Runs sepindex on `picture`; expects success and the summary line.
  Outputs index(const Bytes& picture, const std::string& where,
                const std::vector<std::string>& options = {}) {
    write_file(dir_ / "picture", picture);
    std::vector<std::string> arguments = options;
    arguments.push_back("picture");
    const RunResult run = run_program(kSepindex, arguments, dir_.path());
    EXPECT_EQ(run.status, 0) << where << ": " << run.err;
    Outputs result;
    result.indices = read_file(dir_ / "FRACTAL.DAT");
    result.palette = gimp_colors(read_text(dir_ / "FRACTAL.gpl"));
    if (std::sscanf(run.out.c_str(), "width %zu, height %zu", &result.width,
                    &result.height) != 2) {
      ADD_FAILURE() << where << ": " << run.out;
    }
    EXPECT_EQ(result.indices.size(), result.width * result.height) << where;
    return result;
  }

  TempDir dir_;
};

// --- Pictures of the libraries' formats, which a build may lack --------

[[maybe_unused]] Bytes random_rgba(int width, int height, Random& random, bool alpha) {
  Bytes rgba(4 * std::size_t(width) * height);
  fill_random(rgba, random);
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (!alpha) rgba[i] = 255;
  }
  return rgba;
}

[[maybe_unused]] Bytes rgba_over_black(const Bytes& rgba) {
  Bytes rgb;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    for (int k = 0; k < 3; ++k)
      rgb.push_back(over_black(rgba[i + k], rgba[i + 3]));
  }
  return rgb;
}

// RGB with an opaque alpha after each pixel.
[[maybe_unused]] Bytes opaque_rgba(const Bytes& rgb) {
  Bytes rgba;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  }
  return rgba;
}

// A smooth picture that lossy coding keeps within a few levels.
[[maybe_unused]] Bytes smooth_rgba(int width, int height, bool alpha) {
  Bytes rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      rgba.insert(rgba.end(),
                  {static_cast<std::uint8_t>(40 + 4 * x),
                   static_cast<std::uint8_t>(200 - 3 * y), 120,
                   static_cast<std::uint8_t>(alpha ? 255 - 2 * x : 255)});
    }
  }
  return rgba;
}

// Smooth samples, which JPEG at quality 100 keeps within a few levels.
[[maybe_unused]] Bytes smooth_samples(std::uint32_t width, std::uint32_t height,
                     int components) {
  Bytes samples;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (int k = 0; k < components; ++k) {
        samples.push_back(
            static_cast<std::uint8_t>(30 + 5 * x + 3 * y + 40 * k));
      }
    }
  }
  return samples;
}

// 8 bits of a `bits`-bit sample, as sepindex rounds it: over 8 bits by
// way of 16.
[[maybe_unused]] std::uint8_t eight_of(std::uint32_t v, int bits) {
  const std::uint32_t max = (1u << bits) - 1;
  if (bits <= 8) return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  v = (v * 65535 + max / 2) / max;
  return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
}

// --- BMP ---------------------------------------------------------------

// A table of `count` colors, BGR0 as stored, and as RGB.
std::pair<Bytes, std::vector<Rgb>> bmp_table(std::size_t count,
                                             Random& random) {
  Bytes table(4 * count);
  fill_random(table, random);
  std::vector<Rgb> colors;
  for (std::size_t i = 0; i < count; ++i) {
    table[4 * i + 3] = 0;
    colors.push_back({table[4 * i + 2], table[4 * i + 1], table[4 * i]});
  }
  return {table, colors};
}

// A field of `mask` from `value`, scaled to 8 bits with rounding.
std::uint8_t field(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while ((mask >> shift & 1) == 0) ++shift;
  const std::uint64_t most = mask >> shift;
  return static_cast<std::uint8_t>(
      (((value & mask) >> shift) * 255 + most / 2) / most);
}

TEST_F(SepindexFormats, BmpPalettesKeepTheirIndices) {
  const struct {
    std::uint16_t depth;
    std::uint32_t colors_used;  // 0: 2^depth
    bool top_down;
    std::uint32_t header;
  } cases[] = {
      {1, 0, false, 40},  {1, 0, true, 40},   {4, 0, false, 40},
      {4, 11, true, 108}, {8, 0, false, 124}, {8, 200, true, 40},
      {8, 3, false, 56},
  };
  Random random(20);
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.depth) + " bits, " +
                              std::to_string(c.colors_used) + " colors" +
                              (c.top_down ? ", top-down" : "") + ", header " +
                              std::to_string(c.header);
    const std::uint32_t colors = c.colors_used ? c.colors_used : 1u << c.depth;
    const auto [table, palette] = bmp_table(colors, random);
    std::vector<std::uint32_t> values(9 * 5);
    for (std::uint32_t& v : values)
      v = static_cast<std::uint32_t>(random() % colors);
    BmpPicture picture;
    picture.header = c.header;
    picture.width = 9;
    picture.height = c.top_down ? -5 : 5;
    picture.depth = c.depth;
    picture.table = table;
    picture.colors_used = c.colors_used;
    picture.raster = bmp_raster(9, 5, c.depth, values, c.top_down);
    const Outputs result = index(encode_bmp(picture), where);
    EXPECT_EQ(result.width, 9u) << where;
    EXPECT_EQ(result.indices, Bytes(values.begin(), values.end())) << where;
    EXPECT_EQ(result.palette, palette) << where;
  }
}

TEST_F(SepindexFormats, BmpTrueColorTakesItsBitFields) {
  constexpr std::uint32_t kBitFields = 3, kAlphaBitFields = 6;
  const struct {
    std::uint16_t depth;
    std::uint32_t compression;
    std::uint32_t header;
    std::vector<std::uint32_t> masks;  // as written
    std::vector<std::uint32_t> used;   // as they must be read: R, G, B, A
    bool top_down;
  } cases[] = {
      {16, 0, 40, {}, {0x7C00, 0x03E0, 0x001F, 0}, false},
      {16,
       kBitFields,
       40,
       {0xF800, 0x07E0, 0x001F},
       {0xF800, 0x07E0, 0x001F, 0},
       true},
      {16,
       kBitFields,
       56,
       {0x0F00, 0x00F0, 0x000F, 0xF000},
       {0x0F00, 0x00F0, 0x000F, 0xF000},
       false},
      {24, 0, 40, {}, {0xFF0000, 0xFF00, 0xFF, 0}, false},
      {24, 0, 124, {}, {0xFF0000, 0xFF00, 0xFF, 0}, true},
      // BI_RGB ignores the fourth byte, and any masks in the header.
      {32,
       0,
       108,
       {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
       {0xFF0000, 0xFF00, 0xFF, 0},
       false},
      {32,
       kBitFields,
       40,
       {0x3FF00000, 0x000FFC00, 0x000003FF},
       {0x3FF00000, 0x000FFC00, 0x000003FF, 0},
       false},
      {32,
       kBitFields,
       52,
       {0xFF, 0xFF00, 0xFF0000},
       {0xFF, 0xFF00, 0xFF0000, 0},
       true},
      {32,
       kBitFields,
       124,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       false},
      {32,
       kAlphaBitFields,
       40,
       {0xFF00, 0xFF0000, 0xFF000000, 0xFF},
       {0xFF00, 0xFF0000, 0xFF000000, 0xFF},
       false},
  };
  Random random(21);
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.depth) + " bits, compression " +
                              std::to_string(c.compression) + ", header " +
                              std::to_string(c.header);
    std::vector<std::uint32_t> values(7 * 3);
    Bytes expected;
    for (std::uint32_t& v : values) {
      v = static_cast<std::uint32_t>(random()) &
          (c.depth == 32 ? ~0u : (1u << c.depth) - 1);
      const std::uint8_t a = c.used[3] ? field(v, c.used[3]) : 255;
      for (int k = 0; k < 3; ++k) {
        expected.push_back(over_black(field(v, c.used[k]), a));
      }
    }
    BmpPicture picture;
    picture.header = c.header;
    picture.width = 7;
    picture.height = c.top_down ? -3 : 3;
    picture.depth = c.depth;
    picture.compression = c.compression;
    picture.masks = c.masks;
    picture.raster = bmp_raster(7, 3, c.depth, values, c.top_down);
    const Outputs result = index(encode_bmp(picture), where);
    EXPECT_EQ(result.rgb(), expected) << where;
  }
}

// Runs, absolute runs (odd ones padded), moves, ends of rows and the end
// of the picture, bottom row first; what a stream skips is black.
TEST_F(SepindexFormats, BmpRunLengthsDrawAndSkip) {
  Random random(22);
  const struct {
    const char* name;
    std::uint16_t depth;
    std::uint32_t compression;
    std::size_t colors;
    Bytes stream;
    // Indices, rows top to bottom; 'k' is the black sepindex adds.
    std::vector<int> expected;
  } cases[] = {
      {"RLE8",
       8,
       1,
       6,
       {3, 5, 0, 3, 1, 2, 3, 0, 0, 0,  // bottom row: 5 5 5 1 2 3
        0, 2, 2, 0, 1, 4, 0, 0,        // move two right: - - 4 - - -
        0, 4, 0, 1, 2, 3, 2, 0,        // absolute four, run of two
        0, 1},
       {-1, -1, -1, -1, -1, -1,  // the top row, never reached
        0,  1,  2,  3,  0,  0,   //
        -1, -1, 4,  -1, -1, -1,  //
        5,  5,  5,  1,  2,  3}},
      {"RLE4",
       4,
       2,
       6,
       {5, 0x12, 0, 3, 0x34, 0x50, 0, 0,  // 1 2 1 2 1 3 4 5
        0, 2, 1, 1,                       // to (1, 2)
        2, 0x50, 0, 1},                   // 5 0
       {-1, 5,  0,  -1, -1, -1, -1, -1,   //
        -1, -1, -1, -1, -1, -1, -1, -1,   //
        1,  2,  1,  2,  1,  3,  4,  5}},
  };
  for (const auto& c : cases) {
    const auto [table, palette] = bmp_table(c.colors, random);
    const std::size_t width = c.depth == 8 ? 6 : 8;
    BmpPicture picture;
    picture.width = static_cast<std::int32_t>(width);
    picture.height = static_cast<std::int32_t>(c.expected.size() / width);
    picture.depth = c.depth;
    picture.compression = c.compression;
    picture.table = table;
    picture.colors_used = static_cast<std::uint32_t>(c.colors);
    picture.raster = c.stream;
    const Outputs result = index(encode_bmp(picture), c.name);
    std::vector<Rgb> expected;
    for (const int i : c.expected)
      expected.push_back(i < 0 ? Rgb{} : palette[i]);
    EXPECT_EQ(result.rgb(), rgb_of(expected)) << c.name;
    // The table is kept, black added after it.
    std::vector<Rgb> kept = palette;
    kept.push_back({0, 0, 0});
    EXPECT_EQ(result.palette, kept) << c.name;
  }
}

// ImageMagick's runs cover a row's pixels and the padding an uncompressed
// row would have (to four bytes): a run that ends in that padding draws up
// to the row's end. Five pixels a row: eight at 8 bits, eight at 4.
TEST_F(SepindexFormats, BmpRunLengthsEndingInARowsPaddingAreClipped) {
  Random random(28);
  const struct {
    const char* name;
    std::uint16_t depth;
    std::uint32_t compression;
    Bytes stream;
  } cases[] = {
      {"RLE8, runs", 8, 1, {8, 1, 0, 0, 2, 2, 4, 3, 0, 1}},
      {"RLE8, absolute", 8, 1, {6, 1, 0, 0, 0, 6, 2, 2, 3, 3, 3, 0, 0, 1}},
      {"RLE8, run after run", 8, 1, {5, 1, 3, 1, 0, 0, 2, 2, 4, 3, 0, 1}},
      {"RLE4, runs", 4, 2, {8, 0x11, 0, 0, 2, 0x22, 6, 0x33, 0, 1}},
  };
  for (const auto& c : cases) {
    const auto [table, palette] = bmp_table(4, random);
    BmpPicture picture;
    picture.width = 5;
    picture.height = 2;
    picture.depth = c.depth;
    picture.compression = c.compression;
    picture.table = table;
    picture.colors_used = 4;
    picture.raster = c.stream;
    const Outputs result = index(encode_bmp(picture), c.name);
    EXPECT_EQ(result.indices, Bytes({2, 2, 3, 3, 3, 1, 1, 1, 1, 1})) << c.name;
    EXPECT_EQ(result.palette, palette) << c.name;
  }
}

// A full table without black leaves no index for the pixels a stream
// skips: the picture is then taken as RGB, with those pixels black.
TEST_F(SepindexFormats, BmpRunLengthsSkippingWithAFullTableWithoutBlack) {
  Random random(27);
  auto [table, palette] = bmp_table(256, random);
  for (std::size_t i = 0; i < 256; ++i) {
    table[4 * i] |= 1;
    palette[i][2] |= 1;
  }
  BmpPicture picture;
  picture.width = 3;
  picture.height = 2;
  picture.depth = 8;
  picture.compression = 1;
  picture.table = table;
  // Bottom row: 7 7, then skipped; top row: a move, then 200.
  picture.raster = {2, 7, 0, 0, 0, 2, 1, 0, 1, 200, 0, 1};
  const Outputs result = index(encode_bmp(picture), "full table");
  EXPECT_EQ(result.rgb(), rgb_of({{0, 0, 0},
                                  palette[200],
                                  {0, 0, 0},
                                  palette[7],
                                  palette[7],
                                  {0, 0, 0}}));
}

// --- GIF ---------------------------------------------------------------

#if SEP_HAVE_GIF

std::pair<Bytes, std::vector<Rgb>> gif_table(std::size_t count, Random& random,
                                             bool with_black) {
  Bytes table(3 * count);
  fill_random(table, random);
  if (with_black) std::fill_n(table.begin() + 3, 3, 0);  // color 1
  std::vector<Rgb> colors;
  for (std::size_t i = 0; i < count; ++i) {
    colors.push_back({table[3 * i], table[3 * i + 1], table[3 * i + 2]});
  }
  return {table, colors};
}

TEST_F(SepindexFormats, GifKeepsItsTableAndIndicesOnABlackCanvas) {
  const struct {
    const char* name;
    bool local;
    bool interlaced;
    int transparent;
    int left, top, width, height;  // the frame on a 13 x 11 screen
    std::size_t colors;
    bool black_in_table;
  } cases[] = {
      {"global table", false, false, -1, 0, 0, 13, 11, 16, false},
      {"local table", true, false, -1, 0, 0, 13, 11, 4, false},
      {"interlaced", false, true, -1, 0, 0, 13, 11, 256, false},
      {"interlaced, transparent", true, true, 3, 0, 0, 13, 11, 8, false},
      {"at an offset, black added", false, false, -1, 3, 2, 7, 5, 8, false},
      {"at an offset, its own black", true, true, 0, 2, 4, 11, 7, 32, true},
      {"past the screen", false, false, -1, 10, 9, 6, 4, 2, false},
  };
  Random random(23);
  for (const auto& c : cases) {
    const auto [table, colors] = gif_table(c.colors, random, c.black_in_table);
    GifFrame frame;
    frame.left = c.left;
    frame.top = c.top;
    frame.width = c.width;
    frame.height = c.height;
    frame.interlaced = c.interlaced;
    frame.transparent = c.transparent;
    for (int i = 0; i < c.width * c.height; ++i) {
      frame.indices.push_back(static_cast<std::uint8_t>(random() % c.colors));
    }
    GifPicture picture;
    picture.screen_width = 13;
    picture.screen_height = 11;
    (c.local ? frame.local_table : picture.global_table) = table;
    if (c.local) picture.global_table = gif_table(2, random, false).first;
    // A second frame, over the whole screen, which must not show.
    GifFrame later = frame;
    later.left = later.top = 0;
    later.width = 2;
    later.height = 1;
    later.indices = {1, 1};
    picture.frames = {frame, later};
    const Outputs result = index(encode_gif(picture), c.name);

    std::vector<Rgb> palette = colors;
    if (c.transparent >= 0) palette[c.transparent] = {0, 0, 0};
    const bool framed = c.width < 13 || c.height < 11;
    const auto black = std::find(palette.begin(), palette.end(), Rgb{0, 0, 0});
    std::size_t black_index = black - palette.begin();
    if (framed && black == palette.end()) palette.push_back({0, 0, 0});
    EXPECT_EQ(result.palette, palette) << c.name;
    const std::size_t width = std::max(13, c.left + c.width),
                      height = std::max(11, c.top + c.height);
    ASSERT_EQ(result.width, width) << c.name;
    ASSERT_EQ(result.height, height) << c.name;
    Bytes expected(width * height, static_cast<std::uint8_t>(black_index));
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        expected[(c.top + y) * width + c.left + x] =
            frame.indices[y * c.width + x];
      }
    }
    EXPECT_EQ(result.indices, expected) << c.name;
  }
}

// A full table without black leaves no index for the canvas around the
// frame: the picture is then quantized from RGB, whose black it keeps.
TEST_F(SepindexFormats, GifWithAFullTableWithoutBlackAroundItsFrame) {
  Random random(24);
  auto [table, colors] = gif_table(256, random, false);
  for (std::size_t i = 0; i < 256; ++i) table[3 * i] |= 1;  // no black
  GifFrame frame;
  frame.left = 1;
  frame.width = 2;
  frame.height = 1;
  frame.indices = {7, 9};
  GifPicture picture;
  picture.screen_width = 4;
  picture.screen_height = 1;
  picture.global_table = table;
  picture.frames = {frame};
  const Outputs result = index(encode_gif(picture), "full table");
  EXPECT_EQ(result.rgb(), rgb_of({{0, 0, 0},
                                  {table[21], table[22], table[23]},
                                  {table[27], table[28], table[29]},
                                  {0, 0, 0}}));
}

#endif  // SEP_HAVE_GIF

// --- WebP --------------------------------------------------------------

#if SEP_HAVE_WEBP

TEST_F(SepindexFormats, LosslessWebpExactly) {
  Random random(25);
  for (const bool alpha : {false, true}) {
    // Sixty-three colors at most: sepindex keeps them all.
    Bytes rgba = random_rgba(9, 7, random, alpha);
    const Outputs result =
        index(encode_webp(9, 7, rgba, true), alpha ? "alpha" : "opaque");
    EXPECT_EQ(result.width, 9u);
    EXPECT_EQ(result.rgb(), rgba_over_black(rgba)) << alpha;
  }
}

TEST_F(SepindexFormats, LossyWebpWithinTheCodecsRounding) {
  for (const bool alpha : {false, true}) {
    // 256 pixels: all their colors are kept.
    const Bytes rgba = smooth_rgba(16, 16, alpha);
    const Outputs result = index(encode_webp(16, 16, rgba, false), "lossy");
    EXPECT_EQ(result.width, 16u);
    EXPECT_LE(largest_difference(result.rgb(), rgba_over_black(rgba)), 8)
        << alpha;
  }
}

#if SEP_HAVE_WEBP_ANIMATION
TEST_F(SepindexFormats, AnimatedWebpGivesItsFirstFrame) {
  Random random(26);
  const Bytes first = random_rgba(8, 5, random, true);
  const Bytes second = random_rgba(8, 5, random, false);
  const Outputs result =
      index(encode_animated_webp(8, 5, {first, second}), "animated");
  EXPECT_EQ(result.rgb(), rgba_over_black(first));
}

// A first frame smaller than the canvas: over black where it lies, black
// around it.
TEST_F(SepindexFormats, AnimatedWebpsFirstFrameAtItsPlaceOnTheCanvas) {
  Random random(29);
  const Bytes frame = random_rgba(3, 2, random, true);
  const Outputs result =
      index(encode_webp_frame_on_canvas(9, 7, 2, 4, 3, 2, frame), "framed");
  ASSERT_EQ(result.width, 9u);
  ASSERT_EQ(result.height, 7u);
  Bytes expected(9 * 7 * 3, 0);
  const Bytes over = rgba_over_black(frame);
  for (int y = 0; y < 2; ++y) {
    std::copy_n(&over[3 * 3 * y], 3 * 3, &expected[3 * ((4 + y) * 9 + 2)]);
  }
  EXPECT_EQ(result.rgb(), expected);
}

#endif

#endif  // SEP_HAVE_WEBP

// --- JPEG --------------------------------------------------------------

#if SEP_HAVE_JPEG

TEST_F(SepindexFormats, JpegOfEachKindWithinTheCodecsRounding) {
  const struct {
    const char* name;
    int components;
    bool subsampled, progressive;
    int scans = 0;  // libjpeg's progressive script
  } cases[] = {
      {"gray", 1, false, false},
      {"gray, progressive", 1, false, true},
      {"gray, in the most scans sepindex takes", 1, false, true, 100},
      {"RGB", 3, false, false},
      {"RGB 4:2:0", 3, true, false},
      {"RGB, progressive", 3, false, true},
      {"RGB 4:2:0, progressive", 3, true, true},
  };
  for (const auto& c : cases) {
    JpegPicture picture;
    // Sizes that leave partial blocks, and few enough pixels that all
    // their colors are kept.
    picture.width = 15;
    picture.height = 17;
    picture.components = c.components;
    picture.subsampled = c.subsampled;
    picture.progressive = c.progressive;
    picture.scans = c.scans;
    picture.samples = smooth_samples(15, 17, c.components);
    Bytes expected;
    for (const std::uint8_t s : picture.samples) {
      expected.insert(expected.end(), c.components == 1 ? 3 : 1, s);
    }
    const Outputs result = index(encode_jpeg(picture), c.name);
    EXPECT_EQ(result.width, 15u) << c.name;
    EXPECT_LE(largest_difference(result.rgb(), expected), 4) << c.name;
  }
}

// CMYK and YCCK, Adobe's inverted values included: each ink takes its part
// of the light, black from all three.
TEST_F(SepindexFormats, JpegInksBecomeRgb) {
  const struct {
    const char* name;
    bool ycck, adobe;
  } cases[] = {
      {"CMYK, Adobe (inverted)", false, true},
      {"CMYK, no Adobe segment", false, false},
      {"YCCK, Adobe (inverted)", true, true},
  };
  for (const auto& c : cases) {
    JpegPicture picture;
    picture.width = 16;
    picture.height = 8;
    picture.components = 4;
    picture.ycck = c.ycck;
    picture.adobe_marker = c.adobe;
    // Inks: cyan grows to the right, black downwards.
    Bytes expected;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        const std::uint8_t ink[4] = {static_cast<std::uint8_t>(10 * x), 60, 0,
                                     static_cast<std::uint8_t>(20 * y)};
        for (const std::uint8_t v : ink) {
          picture.samples.push_back(c.adobe ? 255 - v : v);
        }
        for (int k = 0; k < 3; ++k) {
          expected.push_back(over_black(255 - ink[k], 255 - ink[3]));
        }
      }
    }
    const Outputs result = index(encode_jpeg(picture), c.name);
    EXPECT_LE(largest_difference(result.rgb(), expected), 4) << c.name;
  }
}

// A picture of 3 x 2 blocks of 8 x 8 pixels, each of its own color, stored
// with each orientation: the result is the upright picture, as the tag
// says it is to be seen.
TEST_F(SepindexFormats, JpegEachExifOrientationComesOutUpright) {
  const Rgb colors[2][3] = {{{250, 0, 0}, {0, 250, 0}, {0, 0, 250}},
                            {{250, 250, 0}, {0, 250, 250}, {250, 250, 250}}};
  // The upright picture, in blocks: (column, row) of the stored block that
  // shows at each place, for each orientation, as EXIF defines them.
  const struct {
    int orientation;
    int columns, rows;
    std::vector<std::pair<int, int>> shown;  // row by row
  } cases[] = {
      {1, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
      {2, 3, 2, {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}}},
      {3, 3, 2, {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}}},
      {4, 3, 2, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}},
      {5, 2, 3, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
      {6, 2, 3, {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}}},
      {7, 2, 3, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
      {8, 2, 3, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
  };
  JpegPicture picture;
  picture.width = 24;
  picture.height = 16;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      const Rgb& c = colors[y / 8][x / 8];
      picture.samples.insert(picture.samples.end(), c.begin(), c.end());
    }
  }
  for (const auto& c : cases) {
    for (const bool big_endian : {false, true}) {
      picture.orientation = c.orientation;
      picture.big_endian_exif = big_endian;
      const std::string where = "orientation " + std::to_string(c.orientation) +
                                (big_endian ? ", big-endian" : "");
      const Outputs result = index(encode_jpeg(picture), where);
      ASSERT_EQ(result.width, 8u * c.columns) << where;
      ASSERT_EQ(result.height, 8u * c.rows) << where;
      Bytes expected;
      for (std::size_t y = 0; y < result.height; ++y) {
        for (std::size_t x = 0; x < result.width; ++x) {
          const auto [column, row] = c.shown[(y / 8) * c.columns + x / 8];
          const Rgb& color = colors[row][column];
          expected.insert(expected.end(), color.begin(), color.end());
        }
      }
      EXPECT_LE(largest_difference(result.rgb(), expected), 4) << where;
    }
  }
}

// The file's EXIF segment is its first, an explicit 1 included; an APP1
// segment of another kind (XMP) is none.
TEST_F(SepindexFormats, JpegTakesItsFirstExifSegment) {
  const struct {
    const char* name;
    std::optional<int> first, second;
    bool xmp_first;
    bool turned;
  } cases[] = {
      {"1, then 8", 1, 8, false, false},
      {"6, then 1", 6, 1, false, true},
      {"XMP, then 6", 6, std::nullopt, true, true},
      {"XMP, then 1, then 8", 1, 8, true, false},
  };
  for (const auto& c : cases) {
    JpegPicture picture;
    picture.width = 16;
    picture.height = 8;
    picture.samples = smooth_samples(16, 8, 3);
    picture.orientation = c.first;
    picture.second_orientation = c.second;
    picture.xmp_first = c.xmp_first;
    const Outputs result = index(encode_jpeg(picture), c.name);
    EXPECT_EQ(result.width, c.turned ? 8u : 16u) << c.name;
  }
}

#endif  // SEP_HAVE_JPEG

// --- TIFF --------------------------------------------------------------

#if SEP_HAVE_TIFF

struct TiffKind {
  const char* name;
  std::uint16_t photometric;
  int samples;  // a pixel's, alpha included
  std::uint16_t bits;
  std::vector<std::uint16_t> extra;
};

// A TIFF of `kind` (20 x 5 pixels, random samples) and the RGB sepindex
// must read from it.
std::pair<TiffPicture, Bytes> tiff_of(const TiffKind& kind, Random& random) {
  TiffPicture p;
  p.width = 20;
  p.height = 5;
  p.bits = kind.bits;
  p.samples_per_pixel = kind.samples;
  p.photometric = kind.photometric;
  p.extra_samples = kind.extra;
  const std::uint32_t max = (1u << kind.bits) - 1;
  Bytes expected;
  for (std::uint32_t i = 0; i < p.width * p.height; ++i) {
    std::uint16_t s[5];
    for (int k = 0; k < kind.samples; ++k) {
      s[k] = static_cast<std::uint16_t>(random() % (max + 1));
      p.samples.push_back(s[k]);
    }
    std::uint8_t rgb[3];
    switch (kind.photometric) {
      case PHOTOMETRIC_MINISWHITE:
        rgb[0] = rgb[1] = rgb[2] = eight_of(max - s[0], kind.bits);
        break;
      case PHOTOMETRIC_MINISBLACK:
        rgb[0] = rgb[1] = rgb[2] = eight_of(s[0], kind.bits);
        break;
      case PHOTOMETRIC_SEPARATED:
        for (int c = 0; c < 3; ++c) {
          rgb[c] = over_black(255 - eight_of(s[c], kind.bits),
                              255 - eight_of(s[3], kind.bits));
        }
        break;
      default:
        for (int c = 0; c < 3; ++c) rgb[c] = eight_of(s[c], kind.bits);
    }
    const int colors = kind.samples - static_cast<int>(kind.extra.size());
    if (!kind.extra.empty() && kind.extra[0] == EXTRASAMPLE_UNASSALPHA) {
      const std::uint16_t a = s[colors];
      for (std::uint8_t& c : rgb) {
        c = kind.bits > 8
                ? static_cast<std::uint8_t>(
                      (c * std::uint32_t{a} + 32767) / 65535)
                : over_black(c, static_cast<std::uint8_t>(a));
      }
    }
    expected.insert(expected.end(), rgb, rgb + 3);
  }
  return {p, expected};
}

TEST_F(SepindexFormats, TiffOfEachKindCompressionAndLayoutExactly) {
  const TiffKind kinds[] = {
      {"gray 1-bit", PHOTOMETRIC_MINISBLACK, 1, 1, {}},
      {"gray 2-bit", PHOTOMETRIC_MINISBLACK, 1, 2, {}},
      {"gray 4-bit", PHOTOMETRIC_MINISBLACK, 1, 4, {}},
      {"gray 8-bit", PHOTOMETRIC_MINISBLACK, 1, 8, {}},
      {"gray 12-bit", PHOTOMETRIC_MINISBLACK, 1, 12, {}},
      {"gray 16-bit", PHOTOMETRIC_MINISBLACK, 1, 16, {}},
      {"white is 0", PHOTOMETRIC_MINISWHITE, 1, 8, {}},
      {"RGB", PHOTOMETRIC_RGB, 3, 8, {}},
      {"RGB 16-bit", PHOTOMETRIC_RGB, 3, 16, {}},
      {"RGBA", PHOTOMETRIC_RGB, 4, 8, {EXTRASAMPLE_UNASSALPHA}},
      {"RGBA 16-bit", PHOTOMETRIC_RGB, 4, 16, {EXTRASAMPLE_UNASSALPHA}},
      // Premultiplied: the colors are already over black.
      {"RGBA premultiplied", PHOTOMETRIC_RGB, 4, 8, {EXTRASAMPLE_ASSOCALPHA}},
      {"RGB and another sample", PHOTOMETRIC_RGB, 4, 8,
       {EXTRASAMPLE_UNSPECIFIED}},
      {"CMYK", PHOTOMETRIC_SEPARATED, 4, 8, {}},
      {"CMYK 16-bit", PHOTOMETRIC_SEPARATED, 4, 16, {}},
  };
  const struct {
    const char* name;
    std::uint16_t compression;
  } compressions[] = {{"none", COMPRESSION_NONE},
                      {"LZW", COMPRESSION_LZW},
                      {"Deflate", COMPRESSION_ADOBE_DEFLATE},
                      {"PackBits", COMPRESSION_PACKBITS}};
  Random random(29);
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    const TiffKind& kind = kinds[k];
    for (std::size_t c = 0; c < std::size(compressions); ++c) {
      const auto& compression = compressions[c];
      // Strips, tiles, planes, or the other byte order, in turn: each kind
      // and each compression meets all four.
      const int layout = static_cast<int>((k + c) % 4);
      auto [picture, expected] = tiff_of(kind, random);
      picture.compression = compression.compression;
      picture.tile_size = layout == 1 ? 16 : 0;
      picture.planes = layout == 2;
      const std::string where = std::string(kind.name) + ", " +
                                compression.name + ", layout " +
                                std::to_string(layout);
      const Outputs result =
          index(encode_tiff({picture}, layout == 3), where);
      EXPECT_EQ(result.width, 20u) << where;
      EXPECT_EQ(result.rgb(), expected) << where;
    }
  }
}

TEST_F(SepindexFormats, TiffPaletteKeepsItsPaletteAndIndices) {
  Random random(30);
  for (const std::uint16_t bits : {1, 4, 8}) {
    for (const bool eight_bit_colors : {false, true}) {
      TiffPicture p;
      // In tiles where the colors are 8-bit: more of them than one tile
      // holds, uncompressed.
      p.width = 40;
      p.height = 20;
      p.tile_size = eight_bit_colors ? 16 : 0;
      p.compression = eight_bit_colors ? COMPRESSION_NONE : COMPRESSION_LZW;
      p.bits = bits;
      p.samples_per_pixel = 1;
      p.photometric = PHOTOMETRIC_PALETTE;
      const std::size_t colors = std::size_t{1} << bits;
      std::vector<Rgb> palette;
      p.colormap.resize(3 * colors);
      for (std::size_t i = 0; i < colors; ++i) {
        Rgb c;
        for (int k = 0; k < 3; ++k) {
          c[k] = static_cast<std::uint8_t>(random());
          // Some writers store 8-bit colors in the 16-bit table.
          p.colormap[k * colors + i] =
              static_cast<std::uint16_t>(eight_bit_colors ? c[k] : c[k] * 257);
        }
        palette.push_back(c);
      }
      Bytes indices;
      for (std::uint32_t i = 0; i < p.width * p.height; ++i) {
        indices.push_back(static_cast<std::uint8_t>(random() % colors));
        p.samples.push_back(indices.back());
      }
      const std::string where = std::to_string(bits) + " bits" +
                                (eight_bit_colors ? ", 8-bit colors" : "");
      const Outputs result = index(encode_tiff({p}), where);
      EXPECT_EQ(result.palette, palette) << where;
      EXPECT_EQ(result.indices, indices) << where;
    }
  }
}

// A 3 x 2 picture of six colors, stored mirrored and turned: the result is
// upright. The first page of two is the picture.
TEST_F(SepindexFormats, TiffOrientationAndTheFirstPage) {
  TiffPicture p;
  p.width = 3;
  p.height = 2;
  const Bytes stored = {10, 0, 0, 20, 0, 0, 30, 0, 0,
                        40, 0, 0, 50, 0, 0, 60, 0, 0};
  p.samples.assign(stored.begin(), stored.end());
  TiffPicture second = p;
  std::fill(second.samples.begin(), second.samples.end(), 99);
  const struct {
    std::uint16_t orientation;
    std::size_t width;
    std::vector<std::uint8_t> reds;  // upright, row by row
  } cases[] = {
      {1, 3, {10, 20, 30, 40, 50, 60}},
      {2, 3, {30, 20, 10, 60, 50, 40}},  // mirrored
      {6, 2, {40, 10, 50, 20, 60, 30}},  // a quarter clockwise
      {8, 2, {30, 60, 20, 50, 10, 40}},  // a quarter counterclockwise
  };
  for (const auto& c : cases) {
    p.orientation = c.orientation;
    const std::string where = "orientation " + std::to_string(c.orientation);
    const Outputs result = index(encode_tiff({p, second}), where);
    EXPECT_EQ(result.width, c.width) << where;
    Bytes expected;
    for (const std::uint8_t r : c.reds) expected.insert(expected.end(), {r, 0, 0});
    EXPECT_EQ(result.rgb(), expected) << where;
  }
}

TEST_F(SepindexFormats, JpegInTiffWithinTheCodecsRounding) {
  TiffPicture p;
  p.width = 16;
  p.height = 16;
  p.compression = COMPRESSION_JPEG;
  p.photometric = PHOTOMETRIC_YCBCR;
  p.rows_per_strip = 16;
  const Bytes samples = smooth_samples(16, 16, 3);
  p.samples.assign(samples.begin(), samples.end());
  const Outputs result = index(encode_tiff({p}), "JPEG in TIFF");
  EXPECT_EQ(result.width, 16u);
  EXPECT_LE(largest_difference(result.rgb(), samples), 6);
}

#endif  // SEP_HAVE_TIFF

// --- HEIC and AVIF -----------------------------------------------------

#if SEP_HAVE_HEIF

// 16 x 16 smooth pixels of `bits`, RGB or RGBA (`premultiplied`: its
// colors stored over black already), and their 8-bit RGB over black.
std::pair<HeifPicture, Bytes> smooth_heif(bool avif, int bits, bool alpha,
                                          bool premultiplied = false) {
  HeifPicture p;
  p.avif = avif;
  p.width = 16;
  p.height = 16;
  p.bits = bits;
  p.alpha = alpha;
  p.premultiplied = premultiplied;
  const Bytes rgba = smooth_rgba(16, 16, alpha);
  const Bytes over = rgba_over_black(rgba);
  const std::uint32_t max = (1u << bits) - 1;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (!alpha && i % 4 == 3) continue;
    const std::uint8_t v =
        premultiplied && i % 4 != 3 ? over[i / 4 * 3 + i % 4] : rgba[i];
    p.samples.push_back(static_cast<std::uint16_t>((v * max + 127) / 255));
  }
  return {p, over};
}

TEST_F(SepindexFormats, HeicAndAvifWithinTheCodecsError) {
  for (const bool avif : {false, true}) {
    for (const int bits : {8, 10, 12}) {
      // Opaque, with alpha, and with alpha its colors are already over.
      for (const auto& [alpha, premultiplied] :
           {std::pair{false, false}, std::pair{true, false},
            std::pair{true, true}}) {
        // libaom 3.6, under libheif 1.15, fails to code a 10-bit alpha
        // plane (12 bits it codes).
        if (avif && bits == 10 && alpha) continue;
        auto [picture, expected] =
            smooth_heif(avif, bits, alpha, premultiplied);
        const std::string where =
            std::string(avif ? "AVIF" : "HEIC") + " " + std::to_string(bits) +
            "-bit" + (premultiplied ? " with premultiplied alpha"
                      : alpha       ? " with alpha"
                                    : "");
        const Outputs result = index(encode_heif(picture), where);
        EXPECT_EQ(result.width, 16u) << where;
        EXPECT_LE(largest_difference(result.rgb(), expected), 12) << where;
      }
    }
  }
}

// Blocks of 8 x 8 pixels, a red one left of a blue one, stored turned: the
// result is upright.
TEST_F(SepindexFormats, HeifRotationAndMirroringComeOutUpright) {
  HeifPicture p;
  p.width = 16;
  p.height = 8;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      p.samples.insert(p.samples.end(),
                       {std::uint16_t(x < 8 ? 240 : 0), 0,
                        std::uint16_t(x < 8 ? 0 : 240)});
    }
  }
  const struct {
    int orientation;
    std::size_t width;
    bool red_first;  // the first pixel's block
  } cases[] = {{1, 16, true}, {2, 16, false}, {6, 8, true}, {8, 8, false}};
  for (const auto& c : cases) {
    p.orientation = c.orientation;
    const std::string where = "orientation " + std::to_string(c.orientation);
    const Outputs result = index(encode_heif(p), where);
    EXPECT_EQ(result.width, c.width) << where;
    const Bytes rgb = result.rgb();
    ASSERT_FALSE(rgb.empty()) << where;
    EXPECT_EQ(rgb[0] > rgb[2], c.red_first) << where;
  }
}

#endif  // SEP_HAVE_HEIF

// --- JPEG XL -----------------------------------------------------------

#if SEP_HAVE_JXL

TEST_F(SepindexFormats, LosslessJpegXlExactly) {
  const struct {
    const char* name;
    int bits;
    bool gray, alpha;
    bool gamma_curve = false;
  } cases[] = {{"RGB", 8, false, false},   {"RGBA", 8, false, true},
               {"RGB, gamma 1/2.2 (as a PNG's gAMA)", 8, false, false, true},
               {"gray", 8, true, false},   {"gray and alpha", 8, true, true},
               {"RGB 16-bit", 16, false, false},
               {"RGBA 16-bit", 16, false, true}};
  Random random(31);
  for (const auto& c : cases) {
    JxlPicture p;
    p.width = 9;
    p.height = 7;
    p.bits = c.bits;
    p.gray = c.gray;
    p.alpha = c.alpha;
    p.gamma_curve = c.gamma_curve;
    const int colors = c.gray ? 1 : 3;
    const std::uint32_t max = (1u << c.bits) - 1;
    Bytes expected;
    for (int i = 0; i < 63; ++i) {
      std::uint16_t s[4];
      for (int k = 0; k < colors + (c.alpha ? 1 : 0); ++k) {
        s[k] = static_cast<std::uint16_t>(random() % (max + 1));
        p.samples.push_back(s[k]);
      }
      for (int k = 0; k < 3; ++k) {
        std::uint8_t v = eight_of(s[c.gray ? 0 : k], c.bits);
        if (c.alpha) {
          v = c.bits > 8 ? static_cast<std::uint8_t>(
                               (v * std::uint32_t{s[colors]} + 32767) / 65535)
                         : over_black(v, static_cast<std::uint8_t>(s[colors]));
        }
        expected.push_back(v);
      }
    }
    const Outputs result = index(encode_jxl(p), c.name);
    EXPECT_EQ(result.width, 9u) << c.name;
    EXPECT_EQ(result.rgb(), expected) << c.name;
  }
}

TEST_F(SepindexFormats, LossyJpegXlWithinTheCodecsError) {
  for (const bool alpha : {false, true}) {
    JxlPicture p;
    p.width = 16;
    p.height = 16;
    p.alpha = alpha;
    p.lossless = false;
    const Bytes rgba = smooth_rgba(16, 16, alpha);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      if (alpha || i % 4 != 3) p.samples.push_back(rgba[i]);
    }
    const Outputs result = index(encode_jxl(p), "lossy");
    EXPECT_EQ(result.width, 16u);
    EXPECT_LE(largest_difference(result.rgb(), rgba_over_black(rgba)), 10)
        << alpha;
  }
}

// The upright picture from its orientation, and of an animation the first
// frame.
TEST_F(SepindexFormats, JpegXlOrientationAndTheFirstFrame) {
  JxlPicture p;
  p.width = 3;
  p.height = 2;
  p.samples = {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0, 50, 0, 0, 60, 0, 0};
  p.orientation = 6;  // a quarter clockwise
  const Outputs turned = index(encode_jxl(p), "orientation 6");
  EXPECT_EQ(turned.width, 2u);
  EXPECT_EQ(turned.rgb(), Bytes({40, 0, 0, 10, 0, 0, 50, 0, 0,
                                 20, 0, 0, 60, 0, 0, 30, 0, 0}));
  p.orientation = 1;
  p.second_frame = std::vector<std::uint16_t>(18, 200);
  const Outputs first = index(encode_jxl(p), "animation");
  EXPECT_EQ(first.rgb(), Bytes({10, 0, 0, 20, 0, 0, 30, 0, 0,
                                40, 0, 0, 50, 0, 0, 60, 0, 0}));
}

#endif  // SEP_HAVE_JXL

// --- Memory ------------------------------------------------------------

// Pictures whose files are small and whose pixels are many, or whose
// layout makes a reader hold more than its rows: each read within 8 bytes
// a pixel and 64 MiB of address space besides the file.
TEST_F(SepindexFormats, LargePicturesWithinEightBytesAPixel) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  if (programs_are_emulated()) {
    GTEST_SKIP() << "an emulator reserves more address space than the limit";
  }
  struct Case {
    std::string name;
    Bytes file;
    std::uint64_t pixels;
    std::string out;
  };
  std::vector<Case> cases;
#if SEP_HAVE_WEBP_ANIMATION
  // A frame of one pixel on a canvas of 8192 x 8192, in 92 bytes: the
  // canvas is RGB, and no RGBA canvas of the whole screen is made.
  cases.push_back({"canvas.webp",
                   encode_webp_frame_on_canvas(8192, 8192, 0, 0, 1, 1,
                                               {200, 100, 50, 255}),
                   std::uint64_t{8192} * 8192,
                   "width 8192, height 8192, 2 colors\n"});
#endif
#if SEP_HAVE_TIFF
  // One strip of the whole picture, of 16-bit samples or of many samples a
  // pixel: its rows are decoded one at a time, not the strip whole.
  TiffPicture deep;
  deep.width = deep.height = 4096;
  deep.bits = 16;
  deep.samples_per_pixel = 4;
  deep.extra_samples = {EXTRASAMPLE_UNASSALPHA};
  deep.compression = COMPRESSION_ADOBE_DEFLATE;
  deep.rows_per_strip = 4096;
  deep.every_sample = 0x8000;
  cases.push_back({"rgba16.tif", encode_tiff({deep}),
                   std::uint64_t{4096} * 4096,
                   "width 4096, height 4096, 1 color\n"});
  TiffPicture many;
  many.width = many.height = 768;
  many.samples_per_pixel = 200;
  many.extra_samples.assign(197, EXTRASAMPLE_UNSPECIFIED);
  many.compression = COMPRESSION_ADOBE_DEFLATE;
  many.rows_per_strip = 768;
  many.every_sample = 100;
  cases.push_back({"samples200.tif", encode_tiff({many}),
                   std::uint64_t{768} * 768,
                   "width 768, height 768, 1 color\n"});
#endif
  for (const Case& c : cases) {
    write_file(dir_ / c.name, c.file);
    RunOptions limited;
    limited.address_space_limit =
        static_cast<long>(8 * c.pixels + (64 << 20) + c.file.size());
    const RunResult run =
        run_program(kSepindex, {c.name}, dir_.path(), limited);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.name;
  }
}

// libjxl aborts when a buffer cannot be had, and libde265 waits for ever
// on a thread it could not start: under any limit on address space the
// run still ends with its picture or with one line and status 1.
TEST_F(SepindexFormats, LibrariesUnderTightLimitsEndWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  if (programs_are_emulated()) {
    GTEST_SKIP() << "the limit would be the emulator's";
  }
  std::vector<std::pair<std::string, Bytes>> files;
#if SEP_HAVE_JXL
  JxlPicture jxl;
  jxl.width = jxl.height = 512;
  jxl.samples.assign(512 * 512 * 3, 90);
  files.emplace_back("pic.jxl", encode_jxl(jxl));
  jxl.lossless = false;
  files.emplace_back("lossy.jxl", encode_jxl(jxl));
#endif
#if SEP_HAVE_HEIF
  files.emplace_back("pic.heic", encode_heif(smooth_heif(false, 8, false).first));
  files.emplace_back("pic.avif", encode_heif(smooth_heif(true, 8, false).first));
#endif
  for (const auto& [name, bytes] : files) {
    write_file(dir_ / name, bytes);
    for (long megabytes = 12; megabytes <= 80; megabytes += 2) {
      RunOptions limited;
      limited.address_space_limit = megabytes << 20;
      limited.timeout_seconds = 10;
      const RunResult run =
          run_program(kSepindex, {name}, dir_.path(), limited);
      const std::string where =
          name + " within " + std::to_string(megabytes) + " MiB";
      ASSERT_FALSE(run.timed_out) << where;
      EXPECT_EQ(run.signal, 0) << where << ": " << run.err;
      if (run.status == 0) continue;
      EXPECT_EQ(run.status, 1) << where;
      const std::vector<std::string> lines = error_lines(run.err, "");
      ASSERT_EQ(lines.size(), 1u) << where << ": " << run.err;
      EXPECT_TRUE(lines[0] == "sepindex: not enough memory for " + name + "\n" ||
                  lines[0].starts_with("sepindex: " + name + ": cannot load "))
          << where << ": " << lines[0];
    }
  }
}

// --- Embedded color profiles -------------------------------------------

#if SEP_HAVE_LCMS2

// The sRGB picture whose colors each format carries in another space:
// 256 pixels, all kept.
Bytes profile_original() {
  const Bytes rgba = smooth_rgba(16, 16, false);
  Bytes rgb;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (i % 4 != 3) rgb.push_back(rgba[i]);
  }
  return rgb;
}

// The original in `space`, in each format that embeds a profile, and how
// far from the original each may read: lossless formats within 2 (ProPhoto's
// 8 bits take most of that), lossy ones within that and their codec's
// error.
struct Profiled {
  std::string name;
  Bytes file;
  double mean, largest;
};

std::vector<Profiled> profiled_files(Space space) {
  const Bytes original = profile_original();
  const Bytes icc = profile_of(space);
  const std::vector<std::uint16_t> eight = to_space(original, space, false);
  const std::vector<std::uint16_t> sixteen = to_space(original, space, true);
  const Bytes eight_bytes(eight.begin(), eight.end());
  std::vector<Profiled> files;
#if SEP_HAVE_PNG
  for (const int depth : {8, 16}) {
    PngPicture png{{PNG_COLOR_TYPE_RGB, depth}, 16, 16,
                   depth == 8 ? eight : sixteen, {}, {}, {}};
    files.push_back({"PNG " + std::to_string(depth) + "-bit",
                     encode_png(png, {icc, false}), 2, 4});
  }
  PngPicture indexed{{PNG_COLOR_TYPE_PALETTE, 8}, 16, 16, {}, eight_bytes,
                     {}, {}};
  for (std::uint16_t i = 0; i < 256; ++i) indexed.samples.push_back(i);
  files.push_back({"indexed PNG", encode_png(indexed, {icc, false}), 2, 4});
#endif
#if SEP_HAVE_JPEG
  JpegPicture jpeg;
  jpeg.width = 16;
  jpeg.height = 16;
  jpeg.samples = eight_bytes;
  jpeg.icc = icc;
  files.push_back({"JPEG", encode_jpeg(jpeg), 2.5, 6});
#endif
#if SEP_HAVE_WEBP_ANIMATION
  files.push_back(
      {"WebP",
       with_webp_profile(encode_webp(16, 16, opaque_rgba(eight_bytes), true),
                         icc),
       2, 4});
#endif
#if SEP_HAVE_TIFF
  for (const bool deep : {false, true}) {
    TiffPicture tiff;
    tiff.width = 16;
    tiff.height = 16;
    tiff.bits = deep ? 16 : 8;
    tiff.compression = COMPRESSION_LZW;
    tiff.samples = deep ? sixteen : eight;
    tiff.icc = icc;
    files.push_back({deep ? "TIFF 16-bit" : "TIFF", encode_tiff({tiff}), 2, 4});
  }
#endif
#if SEP_HAVE_JXL
  for (const bool deep : {false, true}) {
    JxlPicture jxl;
    jxl.width = 16;
    jxl.height = 16;
    jxl.bits = deep ? 16 : 8;
    jxl.samples = deep ? sixteen : eight;
    jxl.icc = icc;
    files.push_back({deep ? "JPEG XL 16-bit" : "JPEG XL", encode_jxl(jxl),
                     2, 4});
  }
#endif
#if SEP_HAVE_HEIF
  HeifPicture heic;
  heic.width = 16;
  heic.height = 16;
  heic.samples = eight;
  heic.icc = icc;
  heic.quality = 100;
  files.push_back({"HEIC", encode_heif(heic), 3, 8});
#endif
  return files;
}

TEST_F(SepindexFormats, EmbeddedProfilesBringTheColorsBack) {
  const Bytes original = profile_original();
  for (const Space space : kSpaces) {
    for (const Profiled& f : profiled_files(space)) {
      const std::string where = f.name + " in " + name_of(space);
      const Outputs result = index(f.file, where);
      ASSERT_EQ(result.width, 16u) << where;
      const Differences d = delta_e(result.rgb(), original);
      EXPECT_LE(d.mean, f.mean) << where;
      EXPECT_LE(d.largest, f.largest) << where;
    }
  }
}

// Gray pixels with a gray profile of linear light: each comes out as the
// sRGB gray of that light.
TEST_F(SepindexFormats, GrayProfilesMakeSrgbGrays) {
  const Bytes icc = linear_gray_profile();
  std::vector<std::uint16_t> levels;
  Bytes expected;
  for (int v = 0; v < 256; ++v) {
    levels.push_back(static_cast<std::uint16_t>(v));
    const double light = v / 255.0;
    const double encoded = light <= 0.0031308
                               ? 12.92 * light
                               : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    expected.insert(expected.end(), 3,
                    static_cast<std::uint8_t>(std::lround(255 * encoded)));
  }
  std::vector<std::pair<std::string, Bytes>> files;
#if SEP_HAVE_TIFF
  TiffPicture tiff;
  tiff.width = 16;
  tiff.height = 16;
  tiff.samples_per_pixel = 1;
  tiff.photometric = PHOTOMETRIC_MINISBLACK;
  tiff.samples = levels;
  tiff.icc = icc;
  files.emplace_back("TIFF", encode_tiff({tiff}));
#endif
#if SEP_HAVE_PNG
  std::vector<std::uint16_t> wide;
  for (const std::uint16_t v : levels) wide.push_back(v * 257);
  PngPicture png{{PNG_COLOR_TYPE_GRAY, 16}, 16, 16, wide, {}, {}, {}};
  files.emplace_back("PNG 16-bit", encode_png(png, {icc, false}));
#endif
#if SEP_HAVE_JPEG
  JpegPicture jpeg;
  jpeg.width = 16;
  jpeg.height = 16;
  jpeg.components = 1;
  jpeg.samples.assign(levels.begin(), levels.end());
  jpeg.icc = icc;
  files.emplace_back("JPEG", encode_jpeg(jpeg));
#endif
  for (const auto& [name, file] : files) {
    const Outputs result = index(file, name);
    EXPECT_LE(largest_difference(result.rgb(), expected),
              name == "JPEG" ? 4 : 1)
        << name;
  }
}

// CMYK with a profile whose cyan and magenta are swapped: a JPEG's inks,
// Adobe's inverted ones and plain ones, and a TIFF's, each brought back as
// the profile says, not as inks read without one are.
TEST_F(SepindexFormats, CmykProfilesAreTheInksTheySay) {
  const Bytes icc = swapped_inks_profile();
  std::vector<std::array<std::uint8_t, 4>> inks;
  Bytes expected;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::array<std::uint8_t, 4> ink = {
          static_cast<std::uint8_t>(15 * x), static_cast<std::uint8_t>(40 + 8 * y),
          static_cast<std::uint8_t>(90), static_cast<std::uint8_t>(4 * y)};
      inks.push_back(ink);
      const std::uint8_t k = static_cast<std::uint8_t>(255 - ink[3]);
      expected.push_back(over_black(static_cast<std::uint8_t>(255 - ink[1]), k));
      expected.push_back(over_black(static_cast<std::uint8_t>(255 - ink[0]), k));
      expected.push_back(over_black(static_cast<std::uint8_t>(255 - ink[2]), k));
    }
  }
  std::vector<std::pair<std::string, Bytes>> files;
#if SEP_HAVE_JPEG
  for (const bool adobe : {true, false}) {
    JpegPicture jpeg;
    jpeg.width = 16;
    jpeg.height = 16;
    jpeg.components = 4;
    jpeg.adobe_marker = adobe;
    jpeg.icc = icc;
    for (const auto& ink : inks) {
      for (const std::uint8_t v : ink) {
        jpeg.samples.push_back(static_cast<std::uint8_t>(adobe ? 255 - v : v));
      }
    }
    files.emplace_back(adobe ? "JPEG, Adobe (inverted)" : "JPEG", encode_jpeg(jpeg));
  }
#endif
#if SEP_HAVE_TIFF
  TiffPicture tiff;
  tiff.width = 16;
  tiff.height = 16;
  tiff.samples_per_pixel = 4;
  tiff.photometric = PHOTOMETRIC_SEPARATED;
  tiff.icc = icc;
  for (const auto& ink : inks) tiff.samples.insert(tiff.samples.end(), ink.begin(), ink.end());
  files.emplace_back("TIFF", encode_tiff({tiff}));
#endif
  for (const auto& [name, file] : files) {
    const Outputs result = index(file, name);
    const Differences d = delta_e(result.rgb(), expected);
    EXPECT_LE(d.mean, 2) << name;
  }
}

#if SEP_HAVE_HEIF
// An nclx box of Display P3's primaries and sRGB's transfer curve. (For
// HEIC libheif 1.15 writes the nclx description into the HEVC stream only,
// where it reads none back.)
TEST_F(SepindexFormats, AvifNclxColorsBecomeSrgb) {
  const Bytes original = profile_original();
  HeifPicture avif;
  avif.avif = true;
  avif.width = 16;
  avif.height = 16;
  avif.samples = to_space(original, Space::kDisplayP3, false);
  avif.quality = 100;
  avif.primaries = 12;  // SMPTE EG 432-1, Display P3's
  avif.transfer = 13;   // sRGB's
  const Outputs result = index(encode_heif(avif), "AVIF");
  const Differences d = delta_e(result.rgb(), original);
  EXPECT_LE(d.mean, 3);
}

// A transfer curve sepindex does not apply is read as sRGB's, with a
// warning that names it.
TEST_F(SepindexFormats, HeifTransferCurvesNotAppliedAreAWarning) {
  const struct {
    std::uint16_t transfer;
    const char* name;
  } cases[] = {{16, "a PQ transfer curve"},
               {18, "an HLG transfer curve"},
               {17, "transfer curve 17"}};
  HeifPicture avif = smooth_heif(true, 8, false).first;
  avif.primaries = 9;  // BT.2020's
  for (const auto& c : cases) {
    avif.transfer = c.transfer;
    write_file(dir_ / "hdr.avif", encode_heif(avif));
    const RunResult run = run_program(kSepindex, {"hdr.avif"}, dir_.path());
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_TRUE(run.err.starts_with(
        "sepindex: hdr.avif: " + std::string(c.name) +
        ", which sepindex does not apply; its colors are read with "
        "sRGB's\n"))
        << c.name << ": " << run.err;
  }
}
#endif

// A profile Little CMS cannot read, one of gray for RGB pixels, and one
// longer than sepindex takes, in each format that embeds one: a warning
// naming the file, and the pixels read as sRGB.
TEST_F(SepindexFormats, AProfileThatCannotBeUsedIsAWarning) {
  const Bytes original = profile_original();
  const std::vector<std::uint16_t> samples(original.begin(), original.end());
  std::vector<std::pair<std::string, std::function<Bytes(const Bytes&)>>>
      formats;
#if SEP_HAVE_PNG
  formats.emplace_back("photo.png", [&](const Bytes& icc) {
    PngPicture png{{PNG_COLOR_TYPE_RGB, 8}, 16, 16, samples, {}, {}, {}};
    return encode_png(png, {icc, !icc.empty()});
  });
#endif
#if SEP_HAVE_JPEG
  formats.emplace_back("photo.jpg", [&](const Bytes& icc) {
    JpegPicture jpeg;
    jpeg.width = 16;
    jpeg.height = 16;
    jpeg.samples = original;
    jpeg.icc = icc;
    return encode_jpeg(jpeg);
  });
#endif
#if SEP_HAVE_TIFF
  formats.emplace_back("photo.tif", [&](const Bytes& icc) {
    TiffPicture tiff;
    tiff.width = 16;
    tiff.height = 16;
    tiff.samples = samples;
    tiff.icc = icc;
    return encode_tiff({tiff});
  });
#endif
#if SEP_HAVE_WEBP_ANIMATION
  formats.emplace_back("photo.webp", [&](const Bytes& icc) {
    const Bytes webp = encode_webp(16, 16, opaque_rgba(original), true);
    return icc.empty() ? webp : with_webp_profile(webp, icc);
  });
#endif
  Bytes gray_profile = profile_of(Space::kAdobeRgb);
  gray_profile[16] = 'G';  // the color space: "GRAY", not "RGB "
  gray_profile[17] = 'R';
  gray_profile[18] = 'A';
  gray_profile[19] = 'Y';
  // A good profile, padded past 4 MiB, its header's length with it.
  Bytes long_profile = profile_of(Space::kAdobeRgb);
  long_profile.resize((std::size_t{4} << 20) + 4, 0);
  for (int i = 0; i < 4; ++i) {
    long_profile[i] =
        static_cast<std::uint8_t>(long_profile.size() >> (24 - 8 * i));
  }
  for (const auto& [name, make] : formats) {
    const Bytes plain = index(make({}), name + " without a profile").rgb();
    for (const Bytes& icc : {Bytes(200, 7), gray_profile, long_profile}) {
      const std::string where = name + " with a profile of " +
                                std::to_string(icc.size()) + " bytes";
      write_file(dir_ / name, make(icc));
      const RunResult run = run_program(kSepindex, {name}, dir_.path());
      EXPECT_EQ(run.status, 0) << where;
      EXPECT_TRUE(run.err.starts_with(
          "sepindex: " + name +
          ": a color profile sepindex cannot use; its colors are read as "
          "sRGB\n"))
          << where << ": " << run.err;
      Outputs result;
      result.indices = read_file(dir_ / "FRACTAL.DAT");
      result.palette = gimp_colors(read_text(dir_ / "FRACTAL.gpl"));
      EXPECT_EQ(result.rgb(), plain) << where;
    }
  }
}

#endif  // SEP_HAVE_LCMS2

// --- Failures ----------------------------------------------------------

struct FailureCase {
  std::string name;
  Bytes bytes;
  // The whole line, or the start of one that ends in a library's words.
  std::string err;
};

std::string too_many(const std::string& name, const std::string& size) {
  return "sepindex: " + name + ": " + size +
         " pixels, more than sepindex takes (at most 268435456)\n";
}

// `bytes` cut to `length`, or cut by `-length` from the end.
Bytes cut(const Bytes& bytes, long length) {
  const std::size_t keep =
      length >= 0 ? std::size_t(length) : bytes.size() + length;
  return Bytes(bytes.begin(), bytes.begin() + keep);
}

// For the libraries' formats, which a build may lack.
[[maybe_unused]] void put16(Bytes& bytes, std::size_t at, std::uint32_t v,
                            bool big_endian) {
  bytes[at + (big_endian ? 1 : 0)] = static_cast<std::uint8_t>(v);
  bytes[at + (big_endian ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
}

// Truncated files of `kind`, cut at each of `lengths`.
void add_cuts(std::vector<FailureCase>& cases, const std::string& kind,
              const Bytes& whole, std::initializer_list<long> lengths) {
  for (const long length : lengths) {
    const std::string name = "cut" + std::to_string(length) + "." + kind;
    cases.push_back(
        {name, cut(whole, length), "sepindex: " + name + ": truncated\n"});
  }
}

BmpPicture small_bmp() {
  BmpPicture picture;
  picture.width = 5;
  picture.height = 3;
  picture.depth = 8;
  picture.table = Bytes(4 * 4, 9);
  picture.colors_used = 4;
  picture.raster =
      bmp_raster(5, 3, 8, std::vector<std::uint32_t>(15, 3), false);
  return picture;
}

std::vector<FailureCase> bmp_failures() {
  std::vector<FailureCase> cases;
  const Bytes bmp = encode_bmp(small_bmp());
  add_cuts(cases, "bmp", bmp, {2, 10, 30, 54, 60, -1});
  BmpPicture unended = small_bmp();
  unended.compression = 1;
  unended.raster = {5, 1, 0, 0, 5, 2};  // no end of the picture
  cases.push_back({"unended.bmp", encode_bmp(unended),
                   "sepindex: unended.bmp: truncated\n"});
  add_cuts(cases, "rle.bmp", encode_bmp(unended), {-1});
  const auto with = [](BmpPicture p,
                       const std::function<void(BmpPicture&)>& change) {
    change(p);
    return encode_bmp(p);
  };
  const struct {
    std::string name;
    Bytes bytes;
    std::string what;
  } refused[] = {
      {"os2.bmp", with(small_bmp(), [](BmpPicture& p) { p.header = 12; }),
       "a BMP with a header of 12 bytes"},
      {"jpeg.bmp", with(small_bmp(), [](BmpPicture& p) { p.compression = 4; }),
       "a BMP of 8 bits a pixel in compression 4"},
      {"png.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.depth = 24;
              p.compression = 5;
            }),
       "a BMP of 24 bits a pixel in compression 5"},
      {"rle8of4.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.depth = 4;
              p.compression = 1;
            }),
       "a BMP of 4 bits a pixel in compression 1"},
      {"rle8of1.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.depth = 1;
              p.compression = 1;
            }),
       "a BMP of 1 bit a pixel in compression 1"},
      {"two.bmp", with(small_bmp(), [](BmpPicture& p) { p.depth = 2; }),
       "a BMP of 2 bits a pixel"},
      {"deep.bmp", with(small_bmp(), [](BmpPicture& p) { p.depth = 64; }),
       "a BMP of 64 bits a pixel"},
  };
  for (const auto& r : refused) {
    cases.push_back({r.name, r.bytes,
                     "sepindex: " + r.name + ": " + r.what +
                         ", which sepindex does not read\n"});
  }
  const struct {
    std::string name;
    Bytes bytes;
    std::string reason;
  } bad[] = {
      {"past.bmp", with(small_bmp(), [](BmpPicture& p) { p.raster[2] = 4; }),
       "a pixel's index is past the color table"},
      // Past the table, where the black added for the skipped pixels is.
      {"skipped.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.compression = 1;
              p.raster = {2, 4, 0, 1};
            }),
       "a pixel's index is past the color table"},
      {"colors.bmp",
       with(small_bmp(), [](BmpPicture& p) { p.colors_used = 257; }),
       "257 colors for 8 bits a pixel"},
      {"colors1.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.depth = 1;
              p.colors_used = 3;
            }),
       "3 colors for 1 bit a pixel"},
      {"topdown.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.height = -3;
              p.compression = 1;
              p.raster = {0, 1};
            }),
       "a top-down RLE picture"},
      // Past the row's padding: 5 pixels a row, padded to 8.
      {"run.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.compression = 1;
              p.raster = {9, 1, 0, 1};
            }),
       "an RLE run past the end of a row"},
      {"padding.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.compression = 1;
              p.raster = {5, 1, 4, 1, 0, 1};
            }),
       "an RLE run past the end of a row"},
      {"absolute.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.compression = 1;
              p.raster = {0, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1};
            }),
       "an RLE run past the end of a row"},
      {"rle4.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.depth = 4;
              p.compression = 2;
              p.raster = {9, 0x11, 0, 1};
            }),
       "an RLE run past the end of a row"},
      {"move.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.compression = 1;
              p.raster = {0, 2, 1, 4, 0, 1};
            }),
       "an RLE move past the picture"},
      {"mask.bmp",
       with(small_bmp(),
            [](BmpPicture& p) {
              p.depth = 16;
              p.compression = 3;
              p.table.clear();
              p.masks = {0xF00F, 0x0FF0, 0};
              p.raster = Bytes(12 * 3, 0);
            }),
       "a bit field is not contiguous"},
      {"planes.bmp",
       [] {
         Bytes b = encode_bmp(small_bmp());
         b[26] = 2;
         return b;
       }(),
       "the header's size or planes are wrong"},
      {"wide.bmp", with(small_bmp(), [](BmpPicture& p) { p.width = -5; }),
       "the header's size or planes are wrong"},
  };
  for (const auto& b : bad) {
    cases.push_back({b.name, b.bytes,
                     "sepindex: " + b.name + ": bad BMP: " + b.reason + "\n"});
  }
  cases.push_back({"huge.bmp",
                   with(small_bmp(),
                        [](BmpPicture& p) {
                          p.width = 20000;
                          p.height = -20000;
                        }),
                   too_many("huge.bmp", "20000 x 20000")});
  cases.push_back({"claims.bmp",
                   with(small_bmp(),
                        [](BmpPicture& p) {
                          p.width = 16384;
                          p.height = 16384;
                        }),
                   "sepindex: claims.bmp: truncated\n"});
  return cases;
}

#if SEP_HAVE_JPEG
JpegPicture small_jpeg() {
  JpegPicture picture;
  picture.width = 24;
  picture.height = 17;
  picture.samples = smooth_samples(24, 17, 3);
  picture.quality = 90;
  return picture;
}

// The place of the first `marker` (its 0xFF) in a JPEG.
std::size_t marker_at(const Bytes& jpeg, std::uint8_t marker) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  }
  ADD_FAILURE() << "no marker " << int{marker};
  return 0;
}

// The frame header's height and width made `width` x `height`; 0xC2 for a
// progressive file's.
Bytes jpeg_sized(Bytes jpeg, std::uint32_t width, std::uint32_t height,
                 std::uint8_t frame = 0xC0) {
  const std::size_t sof = marker_at(jpeg, frame);
  put16(jpeg, sof + 5, height, true);
  put16(jpeg, sof + 7, width, true);
  return jpeg;
}

std::vector<FailureCase> jpeg_failures() {
  std::vector<FailureCase> cases;
  const Bytes jpeg = encode_jpeg(small_jpeg());
  add_cuts(cases, "jpg", jpeg, {3, 20, 200, -40, -2});
  JpegPicture progressive = small_jpeg();
  progressive.progressive = true;
  add_cuts(cases, "progressive.jpg", encode_jpeg(progressive), {-60});
  // Each scan is a pass over the picture, however few its bytes.
  for (const int scans : {101, 1 + 63 * 11}) {
    JpegPicture many = small_jpeg();
    many.components = 1;
    many.samples = smooth_samples(24, 17, 1);
    many.scans = scans;
    const std::string name = std::to_string(scans) + "scans.jpg";
    cases.push_back({name, encode_jpeg(many),
                     "sepindex: " + name + ": bad JPEG: more than 100 scans\n"});
  }
  // Bytes before a marker, which libjpeg only warns of.
  Bytes extra = jpeg;
  const std::size_t sos = marker_at(extra, 0xDA);
  extra.insert(extra.begin() + sos, {0x12, 0x34});
  cases.push_back({"extra.jpg", extra,
                   "sepindex: extra.jpg: bad JPEG: Corrupt JPEG data: 2 "
                   "extraneous bytes before marker 0xda\n"});
  Bytes marker = jpeg;
  marker[marker_at(marker, 0xC0) + 1] = 0xC3;  // lossless, which libjpeg lacks
  cases.push_back(
      {"lossless.jpg", marker, "sepindex: lossless.jpg: bad JPEG: "});
  JpegPicture arithmetic = small_jpeg();
  arithmetic.arithmetic = true;
  cases.push_back({"arithmetic.jpg", encode_jpeg(arithmetic),
                   "sepindex: arithmetic.jpg: an arithmetic-coded JPEG, which "
                   "sepindex does not read\n"});
  cases.push_back({"huge.jpg", jpeg_sized(jpeg, 65500, 65500),
                   too_many("huge.jpg", "65500 x 65500")});
  cases.push_back({"claims.jpg", jpeg_sized(jpeg, 16384, 16384),
                   "sepindex: claims.jpg: truncated\n"});
  // A progressive file's coefficients are held whole: at full size for
  // every component, with the RGB picture beside them, more than 8 bytes
  // a pixel. Bytes after the end make the file long enough for its pixels;
  // what libjpeg may take (5 bytes a pixel and 48 MiB) is less the file's.
  const struct {
    const char* name;
    int components;
    std::uint32_t width, height;
    const char* most;
  } held[] = {
      {"claims.444.jpg", 3, 16384, 16384, "1327"},
      {"claims.cmyk.jpg", 4, 8192, 4096, "207"},
  };
  for (const auto& h : held) {
    JpegPicture full = small_jpeg();
    full.progressive = true;
    full.components = h.components;
    full.samples = smooth_samples(24, 17, h.components);
    Bytes claims = jpeg_sized(encode_jpeg(full), h.width, h.height, 0xC2);
    claims.resize(claims.size() + (std::size_t{1} << 16), 0);
    cases.push_back(
        {h.name, claims,
         "sepindex: " + std::string(h.name) + ": a JPEG of " +
             std::to_string(h.width) + " x " + std::to_string(h.height) +
             " pixels in several scans needs more memory than sepindex takes "
             "(at most " +
             h.most + " MiB for its coefficients)\n"});
  }
  return cases;
}
#endif

#if SEP_HAVE_GIF
GifPicture small_gif() {
  GifPicture picture;
  picture.screen_width = 9;
  picture.screen_height = 6;
  picture.global_table = Bytes(3 * 8, 100);
  GifFrame frame;
  frame.width = 9;
  frame.height = 6;
  for (int i = 0; i < 54; ++i)
    frame.indices.push_back(static_cast<std::uint8_t>(i * 5 % 8));
  picture.frames = {frame};
  return picture;
}

std::vector<FailureCase> gif_failures() {
  std::vector<FailureCase> cases;
  const Bytes gif = encode_gif(small_gif());
  // The trailer's one byte is not read: the first frame is whole without it.
  add_cuts(cases, "gif", gif, {6, 10, 20, 40, -3});
  // giflib writes no index past its table: the table of eight colors is
  // made one of four, its last four colors taken out.
  Bytes past = gif;
  past[10] = static_cast<std::uint8_t>((past[10] & ~7) | 1);
  past.erase(past.begin() + 13 + 12, past.begin() + 13 + 24);
  cases.push_back({"past.gif", past,
                   "sepindex: past.gif: bad GIF: a pixel's index is past the "
                   "color table\n"});
  Bytes descriptor = gif;
  descriptor[13 + 24] = 0x00;  // where the image descriptor's ',' was
  cases.push_back(
      {"descriptor.gif", descriptor, "sepindex: descriptor.gif: bad GIF: "});
  Bytes empty = gif;
  put16(empty, 8, 0, false);            // the screen's height
  put16(empty, 13 + 24 + 7, 0, false);  // the frame's
  cases.push_back(
      {"empty.gif", empty, "sepindex: empty.gif: bad GIF: no pixels\n"});
  Bytes huge = gif;
  put16(huge, 6, 20000, false);
  put16(huge, 8, 20000, false);
  cases.push_back({"huge.gif", huge, too_many("huge.gif", "20000 x 20000")});
  // The frame's size, in its image descriptor after the table.
  Bytes claims = gif;
  put16(claims, 13 + 24 + 5, 16384, false);
  put16(claims, 13 + 24 + 7, 16384, false);
  cases.push_back({"claims.gif", claims, "sepindex: claims.gif: truncated\n"});
  return cases;
}
#endif

#if SEP_HAVE_WEBP
std::vector<FailureCase> webp_failures() {
  std::vector<FailureCase> cases;
  const Bytes lossless = encode_webp(9, 6, smooth_rgba(9, 6, true), true);
  const Bytes lossy = encode_webp(32, 24, smooth_rgba(32, 24, false), false);
  add_cuts(cases, "lossless.webp", lossless, {12, 30, -1});
  add_cuts(cases, "lossy.webp", lossy, {12, 40, -1});
  // Cut short within its frame, its RIFF header and its frame's chunk
  // counting only what is left.
  Bytes short_frame(lossy.begin(), lossy.end() - 16);
  for (const std::size_t at : {4, 16}) {
    const std::size_t counted = short_frame.size() - at - 4;
    put16(short_frame, at, counted & 0xFFFF, false);
    put16(short_frame, at + 2, counted >> 16, false);
  }
  cases.push_back(
      {"short.webp", short_frame, "sepindex: short.webp: truncated\n"});
  Bytes bad = lossy;
  bad[12] = 'X';  // the chunk's name: no VP8 data follows
  cases.push_back({"chunk.webp", bad, "sepindex: chunk.webp: bad WebP: "});
  // A lossy frame's 14-bit width and height, after its frame tag and
  // start code: within kMaxPixels, far past what its bytes can hold.
  Bytes claims = lossy;
  put16(claims, 26, 16383, false);
  put16(claims, 28, 16383, false);
  cases.push_back(
      {"claims.webp", claims, "sepindex: claims.webp: truncated\n"});
#if SEP_HAVE_WEBP_ANIMATION
  // Only the extended header's canvas, of 24 bits a side, can be larger.
  Bytes huge = encode_animated_webp(3, 2, {Bytes(24, 9), Bytes(24, 200)});
  for (const std::size_t at : {24, 27}) {
    for (int i = 0; i < 3; ++i) {
      huge[at + i] = static_cast<std::uint8_t>((20000 - 1) >> (8 * i));
    }
  }
  cases.push_back({"huge.webp", huge, too_many("huge.webp", "20000 x 20000")});
#endif
  return cases;
}
#endif

#if SEP_HAVE_TIFF
// A little-endian TIFF made by hand: RGB of `width` x `height` in
// `compression`, its `data_bytes` in one strip, or with `tile` other than 0
// in one tile of `tile` x `tile` pixels.
Bytes handmade_tiff(std::uint32_t width, std::uint32_t height,
                    std::uint16_t compression, std::uint32_t data_bytes,
                    std::uint32_t tile = 0) {
  Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const std::uint32_t entries = tile == 0 ? 8 : 10;
  const std::uint32_t data = 8 + 2 + 12 * entries + 4 + 6;  // after the BPS
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) t.push_back(std::uint8_t(v >> (8 * i)));
  };
  const auto entry = [&](std::uint16_t tag, std::uint16_t type,
                         std::uint32_t count, std::uint32_t value) {
    put(tag, 2);
    put(type, 2);
    put(count, 4);
    put(value, 4);
  };
  put(entries, 2);
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 3, data - 6);  // the three bits per sample, below
  entry(259, 3, 1, compression);
  entry(262, 3, 1, 2);
  if (tile == 0) {
    entry(273, 4, 1, data);
    entry(277, 3, 1, 3);
    entry(279, 4, 1, data_bytes);
  } else {
    entry(277, 3, 1, 3);
    entry(322, 4, 1, tile);
    entry(323, 4, 1, tile);
    entry(324, 4, 1, data);
    entry(325, 4, 1, data_bytes);
  }
  put(0, 4);
  put(8, 2);
  put(8, 2);
  put(8, 2);
  t.resize(t.size() + data_bytes, 0x80);
  return t;
}

std::vector<FailureCase> tiff_failures() {
  std::vector<FailureCase> cases;
  TiffPicture p;
  p.width = 9;
  p.height = 6;
  p.samples = std::vector<std::uint16_t>(9 * 6 * 3, 77);
  // libtiff writes the directory after the strips.
  add_cuts(cases, "tif", encode_tiff({p}), {4, 20, 100, -1});
  p.compression = COMPRESSION_LZW;
  add_cuts(cases, "lzw.tif", encode_tiff({p}), {40, -30});
  cases.push_back({"huge.tif", handmade_tiff(20000, 20000, 1, 16),
                   too_many("huge.tif", "20000 x 20000")});
  // A claim libtiff itself refuses, without a word of why.
  cases.push_back({"widest.tif", handmade_tiff(0xFFFFFFFF, 0xFFFFFFFF, 1, 16),
                   too_many("widest.tif", "4294967295 x 4294967295")});
  cases.push_back({"claims.tif", handmade_tiff(16384, 16384, 5, 64),
                   "sepindex: claims.tif: truncated\n"});
  cases.push_back({"short.tif", handmade_tiff(100, 100, 1, 64),
                   "sepindex: short.tif: truncated\n"});
  // PackBits makes at most 64 bytes of each of its bytes (a run of 128 from
  // two): a strip of 64 bytes claiming 6,912 is refused before decoding.
  cases.push_back({"packbits.tif", handmade_tiff(48, 48, 32773, 64),
                   "sepindex: packbits.tif: truncated\n"});
  TiffPicture lab = p;
  lab.photometric = 8;
  cases.push_back({"lab.tif", encode_tiff({lab}),
                   "sepindex: lab.tif: a CIELAB TIFF, which sepindex does "
                   "not read\n"});
  TiffPicture unknown = p;
  unknown.photometric = 7;
  cases.push_back({"unknown.tif", encode_tiff({unknown}),
                   "sepindex: unknown.tif: a TIFF of photometric "
                   "interpretation 7, which sepindex does not read\n"});
  // libtiff writes a tag's data after its directory, at the end: a cut
  // there loses the tag, which libtiff only warns of.
  TiffPicture profiled = p;
  profiled.icc = Bytes(3000, 9);
  add_cuts(cases, "icc.tif", encode_tiff({profiled}), {-1000});
  TiffPicture palette;
  palette.width = 9;
  palette.height = 6;
  palette.samples_per_pixel = 1;
  palette.photometric = PHOTOMETRIC_PALETTE;
  palette.samples = std::vector<std::uint16_t>(9 * 6, 5);
  palette.colormap = std::vector<std::uint16_t>(3 * 256, 40000);
  add_cuts(cases, "palette.tif", encode_tiff({palette}), {-100});
  // Without its colormap libtiff would read an 8-bit palette as gray.
  palette.colormap.clear();
  cases.push_back({"nomap.tif", encode_tiff({palette}),
                   "sepindex: nomap.tif: bad TIFF: a palette picture "
                   "without a colormap\n"});
  TiffPicture jpeg;
  jpeg.width = 64;
  jpeg.height = 64;
  jpeg.compression = COMPRESSION_JPEG;
  jpeg.photometric = PHOTOMETRIC_YCBCR;
  jpeg.rows_per_strip = 64;
  const Bytes smooth = smooth_samples(64, 64, 3);
  jpeg.samples.assign(smooth.begin(), smooth.end());
  // The strip comes first, after the header: damaged in its middle,
  // libjpeg only warns.
  Bytes damaged = encode_tiff({jpeg});
  std::fill_n(damaged.begin() + 1200, 300, 0);
  cases.push_back(
      {"damaged.tif", damaged, "sepindex: damaged.tif: bad TIFF: Corrupt"});
  jpeg.planes = true;
  cases.push_back({"planes.tif", encode_tiff({jpeg}),
                   "sepindex: planes.tif: a YCbCr TIFF in separate planes, "
                   "which sepindex does not read\n"});
  // One tile of 65536 x 65536 for 64 x 48 pixels, in LZW: it would take
  // 12 GiB.
  cases.push_back({"claims.tile.tif", handmade_tiff(64, 48, 5, 64, 65536),
                   "sepindex: claims.tile.tif: bad TIFF: tiles of 65536 x "
                   "65536 for a picture of 64 x 48\n"});
  Bytes deep_file = handmade_tiff(4, 4, 1, 4 * 4 * 12);
  for (const std::size_t at : {110, 112, 114}) {
    deep_file[at] = 32;  // the bits per sample of each channel
  }
  cases.push_back({"deep.tif", deep_file,
                   "sepindex: deep.tif: a TIFF of 32-bit samples, which "
                   "sepindex does not read\n"});
  return cases;
}
#endif

#if SEP_HAVE_HEIF
std::vector<FailureCase> heif_failures() {
  std::vector<FailureCase> cases;
  for (const bool avif : {false, true}) {
    const Bytes file = encode_heif(smooth_heif(avif, 8, false).first);
    const std::string kind = avif ? "avif" : "heic";
    add_cuts(cases, kind, file, {40, 200, -1});
    // The image's size in each ispe box (the coded image's, and the one
    // cropped from it): a version and flags, then the width and height.
    Bytes huge = file;
    const std::string ispe = "ispe";
    for (auto at = huge.begin();
         (at = std::search(at, huge.end(), ispe.begin(), ispe.end())) !=
         huge.end();
         at += 4) {
      for (const int side : {8, 12}) {
        const std::uint8_t size[4] = {0, 0, 20000 >> 8, 20000 & 0xFF};
        std::copy_n(size, 4, at + side);
      }
    }
    cases.push_back({"huge." + kind, huge,
                     too_many("huge." + kind, "20000 x 20000")});
    if (!avif) {
      // A grid of one tile: its size, in the grid's data in idat (a
      // version, flags, rows and columns, then 16-bit sides), made other
      // than its ispe's.
      HeifPicture tiled = smooth_heif(false, 8, false).first;
      tiled.grid = true;
      const Bytes grid = encode_heif(tiled);
      const std::string idat = "idat";
      const auto at = std::search(grid.begin(), grid.end(), idat.begin(),
                                  idat.end());
      EXPECT_NE(at, grid.end());
      const auto data = static_cast<std::size_t>(at - grid.begin()) + 4;
      for (const auto& [file, side] :
           {std::pair{"claims.grid.heic", 0xFFFF}, {"grid.heic", 16384}}) {
        Bytes patched = grid;
        for (const std::size_t i : {data + 4, data + 6}) {
          patched[i] = static_cast<std::uint8_t>(side >> 8);
          patched[i + 1] = static_cast<std::uint8_t>(side);
        }
        const std::string sides =
            std::to_string(side) + " x " + std::to_string(side);
        cases.push_back(
            {file, patched,
             side == 0xFFFF ? too_many(file, sides)
                            : "sepindex: " + std::string(file) +
                                  ": bad HEIF: a grid of " + sides +
                                  " in an image of 16 x 16\n"});
      }
    }
    if (!avif) {
      // A grid whose item locations are 40 entries of one item, each of
      // 65,535 extents of no bytes, every one "to the end of the file":
      // under a kilobyte that, read as it says, is half a gigabyte.
      const auto box = [](const char* type, const Bytes& body) {
        const std::size_t size = 8 + body.size();
        Bytes b = {static_cast<std::uint8_t>(size >> 24),
                   static_cast<std::uint8_t>(size >> 16),
                   static_cast<std::uint8_t>(size >> 8),
                   static_cast<std::uint8_t>(size)};
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), body.begin(), body.end());
        return b;
      };
      const auto joined = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
      };
      const Bytes infe = box("infe", {2, 0, 0, 0, 0, 1, 0, 0, 'g', 'r', 'i',
                                      'd', 0});
      Bytes locations = {1, 0, 0, 0, 0, 0, 0, 40};
      for (int i = 0; i < 40; ++i) {
        const Bytes entry = {0, 1, 0, 0, 0, 0, 0xFF, 0xFF};
        locations.insert(locations.end(), entry.begin(), entry.end());
      }
      const Bytes meta = box(
          "meta",
          joined({{0, 0, 0, 0},
                  box("hdlr", joined({Bytes(8, 0), {'p', 'i', 'c', 't'},
                                      Bytes(13, 0)})),
                  box("iinf", joined({{0, 0, 0, 0, 0, 1}, infe})),
                  box("iloc", locations)}));
      cases.push_back(
          {"claims.extents.heic",
           joined({box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f',
                                '1', 'h', 'e', 'i', 'c'}),
                   meta}),
           // Read from the file's start, its first bytes are the sides.
           too_many("claims.extents.heic", "26228 x 31088")});
    }
    // The compatible brands after the major one made unknown: libheif's
    // words for it end in a newline of their own.
    Bytes brands = file;
    std::fill(brands.begin() + 16, brands.begin() + 28, 'x');
    cases.push_back({"brands." + kind, brands,
                     "sepindex: brands." + kind + ": bad HEIF: "});
  }
  return cases;
}
#endif

#if SEP_HAVE_JXL
std::vector<FailureCase> jxl_failures() {
  std::vector<FailureCase> cases;
  JxlPicture p;
  p.width = 16;
  p.height = 16;
  const Bytes rgba = smooth_rgba(16, 16, false);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (i % 4 != 3) p.samples.push_back(rgba[i]);
  }
  add_cuts(cases, "jxl", encode_jxl(p), {3, 12, 40, -1});
  // Damaged after its header: libjxl's own complaints, which it prints,
  // are kept from the one line.
  Bytes damaged = encode_jxl(p);
  std::fill(damaged.begin() + 20, damaged.end() - 4, 0xFF);
  cases.push_back({"damaged.jxl", damaged,
                   "sepindex: damaged.jxl: bad JPEG XL: libjxl cannot decode "
                   "it\n"});
  p.lossless = false;
  add_cuts(cases, "lossy.jxl", encode_jxl(p), {20, -1});
  return cases;
}
#endif

std::vector<FailureCase> format_failures() {
  std::vector<FailureCase> cases = bmp_failures();
  const auto add = [&](const std::vector<FailureCase>& more) {
    cases.insert(cases.end(), more.begin(), more.end());
  };
#if SEP_HAVE_JPEG
  add(jpeg_failures());
#else
  add({{"any.jpg",
        {0xFF, 0xD8, 0xFF, 0xE0},
        "sepindex: any.jpg: this sepindex was built without JPEG support\n"}});
#endif
#if SEP_HAVE_GIF
  add(gif_failures());
#else
  add({{"any.gif",
        {'G', 'I', 'F', '8', '9', 'a', 1, 0},
        "sepindex: any.gif: this sepindex was built without GIF support\n"}});
#endif
#if SEP_HAVE_WEBP
  add(webp_failures());
#else
  add({{"any.webp",
        {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'},
        "sepindex: any.webp: this sepindex was built without WebP support\n"}});
#endif
#if SEP_HAVE_TIFF
  add(tiff_failures());
#else
  add({{"any.tif",
        {'I', 'I', 42, 0},
        "sepindex: any.tif: this sepindex was built without TIFF support\n"}});
#endif
#if SEP_HAVE_HEIF
  add(heif_failures());
#else
  add({{"any.heic",
        {0, 0, 0, 16, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0},
        "sepindex: any.heic: this sepindex was built without HEIC support\n"},
       {"any.avif",
        {0, 0, 0, 16, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0, 0, 0, 0},
        "sepindex: any.avif: this sepindex was built without AVIF support\n"}});
#endif
#if SEP_HAVE_JXL
  add(jxl_failures());
#else
  add({{"any.jxl",
        {0xFF, 0x0A, 0, 0},
        "sepindex: any.jxl: this sepindex was built without JPEG XL "
        "support\n"}});
#endif
  return cases;
}

class SepindexFormatFailure : public SepindexFormats {
 protected:
  void SetUp() override { old_.write(dir_.path()); }
  void expect_failure(const RunResult& run, const std::string& err,
                      const std::string& where) {
    old_.expect_failure(dir_.path(), run, err, where);
  }

  const SepindexOldOutputs old_;
};

TEST_F(SepindexFormatFailure, BadPicturesOfEachFormatLeaveTheOldOutputs) {
  for (const FailureCase& c : format_failures()) {
    write_file(dir_ / c.name, c.bytes);
    expect_failure(run_program(kSepindex, {c.name}, dir_.path()), c.err,
                   c.name);
    // Scaled, the rows go to the scaler as they are decoded.
    expect_failure(run_program(kSepindex, {"-s", "5", c.name}, dir_.path()),
                   c.err, c.name + " scaled");
    RunOptions piped;
    piped.stdin_bytes = &c.bytes;
    std::string err = c.err;
    err.replace(err.find(c.name), c.name.size(), "standard input");
    expect_failure(run_program(kSepindex, {"-"}, dir_.path(), piped), err,
                   c.name + " piped");
  }
}

// Under a memory limit far below what the claimed pixels would take, a
// header that claims many and brings few still ends with the truncation
// line: nothing was allocated for them.
TEST_F(SepindexFormatFailure, AClaimOfManyPixelsIsRefusedBeforeAllocating) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  if (programs_are_emulated()) {
    GTEST_SKIP() << "an emulator reserves more address space than the limit";
  }
  for (const FailureCase& c : format_failures()) {
    if (!c.name.starts_with("claims.")) continue;
    write_file(dir_ / c.name, c.bytes);
    RunOptions limited;
    limited.address_space_limit = 400000L << 10;
    const RunResult run =
        run_program(kSepindex, {c.name}, dir_.path(), limited);
    expect_failure(run, c.err, c.name);
  }
}

}  // namespace
}  // namespace tests

// sepindex, the built program, on JPEG, GIF, WebP and BMP pictures made
// here: each kind decoded exactly where the format is lossless, within the
// codec's rounding where it is lossy; each EXIF orientation; and truncated,
// corrupt, refused and oversized files, each with its one line, the old
// outputs left as they were and no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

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

// The largest difference of two pictures' samples, or 256 when their
// sizes differ. For the lossy formats, which a build may lack.
[[maybe_unused]] int largest_difference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    most = std::max(most, std::abs(a[i] - b[i]));
  return most;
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

Bytes random_rgba(int width, int height, Random& random, bool alpha) {
  Bytes rgba(4 * std::size_t(width) * height);
  fill_random(rgba, random);
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (!alpha) rgba[i] = 255;
  }
  return rgba;
}

Bytes rgba_over_black(const Bytes& rgba) {
  Bytes rgb;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    for (int k = 0; k < 3; ++k)
      rgb.push_back(over_black(rgba[i + k], rgba[i + 3]));
  }
  return rgb;
}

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

// A smooth picture that lossy coding keeps within a few levels.
Bytes smooth_rgba(int width, int height, bool alpha) {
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

// A frame of one pixel on a canvas of 8192 x 8192, in 92 bytes, read
// within 8 bytes a pixel and 64 MiB of address space: the canvas is RGB,
// and no RGBA canvas of the whole screen is made.
TEST_F(SepindexFormats, AnimatedWebpsCanvasWithinEightBytesAPixel) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  if (programs_are_emulated()) {
    GTEST_SKIP() << "an emulator reserves more address space than the limit";
  }
  constexpr std::uint64_t kSide = 8192;
  write_file(dir_ / "canvas.webp",
             encode_webp_frame_on_canvas(kSide, kSide, 0, 0, 1, 1,
                                         {200, 100, 50, 255}));
  const std::string kibibytes =
      std::to_string((8 * kSide * kSide + (std::uint64_t{64} << 20)) >> 10);
  const RunResult run = run_program(
      "/bin/sh",
      {"-c", "ulimit -v " + kibibytes + " && exec \"$0\" \"$@\"", kSepindex,
       "canvas.webp"},
      dir_.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "width 8192, height 8192, 2 colors\n");
}
#endif

#endif  // SEP_HAVE_WEBP

// --- JPEG --------------------------------------------------------------

#if SEP_HAVE_JPEG

// Smooth samples, which JPEG at quality 100 keeps within a few levels.
Bytes smooth_samples(std::uint32_t width, std::uint32_t height,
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
    const RunResult run = run_program(
        "/bin/sh",
        {"-c", "ulimit -v 400000 && exec \"$0\" \"$@\"", kSepindex, c.name},
        dir_.path());
    expect_failure(run, c.err, c.name);
  }
}

}  // namespace
}  // namespace tests

// sepindex, the built program: every PNG and PNM kind it reads, made here,
// decoded to the colors a model of the formats gives; exact colors and
// quantized ones; widths; and every failure with its line, the old outputs
// left as they were and no temporary file.
#include <gtest/gtest.h>

#if SEP_HAVE_PNG
#include <png.h>
#include <zlib.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "base/cielab.h"
#include "format_encoders.h"
#include "random_bytes.h"
#include "sepindex_expectations.h"
#include "test_support.h"
#if SEP_HAVE_PNG
#include "png_encoder.h"
#endif

namespace tests {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: sepindex [-d DIR] [-e [-r PASSES] [-D DEVICE] | -n COLORS]"
    " [-s WIDTH[xHEIGHT[^]]] [-w WIDTH] IMAGE\n";

using Rgb = std::array<std::uint8_t, 3>;

// Takes `head` by value, so the bytes the caller passed in stay as they were.
Bytes joined(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::string width_note(std::size_t width) {
  return "sepindex: note: rows are " + std::to_string(width) +
         (width == 1 ? " pixel" : " pixels") +
         " wide; sepdither's checkerboard is made for rows of 512 (-s 512 "
         "scales them, -w 512 crops or pads them)\n";
}

// Without -e, in a box of -s WIDTHxHEIGHT.
std::string box_width_note(std::size_t width) {
  return "sepindex: note: rows are " + std::to_string(width) +
         (width == 1 ? " pixel" : " pixels") +
         " wide; sepdither's checkerboard is made for rows of 512 (-e needs "
         "none), and sepview needs -w " + std::to_string(width) +
         " to show them\n";
}

// With -e.
std::string diffused_width_note(std::size_t width) {
  return "sepindex: note: rows are " + std::to_string(width) +
         " pixels wide; sepview needs -w " + std::to_string(width) +
         " to show them (its default is 512)\n";
}

// FRACTAL.DAT and the colors of FRACTAL.gpl, as sepindex wrote them.
struct Outputs {
  // One byte a pixel, row after row from the top; index() checks that there are width * height of
  // them.
  Bytes indices;
  std::vector<Rgb> palette;

  // Undoes the indexing, so that a picture can be compared without regard to how its colors were
  // numbered. EXPECT_LT records a bad index but does not stop, so the break is what keeps
  // palette[i] in bounds; the result is then too short to match as well.
  Bytes rgb() const {
    Bytes pixels;
    for (const std::uint8_t i : indices) {
      EXPECT_LT(i, palette.size());
      if (i >= palette.size()) break;
      pixels.insert(pixels.end(), palette[i].begin(), palette[i].end());
    }
    return pixels;
  }
};

// Reads the palette line by line and checks its form on the way: the first line must be the
// format's name, and the name of a color must carry that color's position.
std::vector<Rgb> parse_gimp_palette(const std::string& palette) {
  std::istringstream lines(palette);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "GIMP Palette");
  std::vector<Rgb> colors;
  while (std::getline(lines, line)) {
    unsigned r, g, b;
    char name[16];
    // A color line is one that gives three numbers and a word, so a line that starts with letters
    // or '#' converts nothing and is passed over. %15s leaves room in name[16] for the terminating
    // null.
    if (std::sscanf(line.c_str(), "%u %u %u %15s", &r, &g, &b, name) != 4) {
      continue;  // the header lines and the comment
    }
    // colors.size() is still the position of the color about to be added: the third color line
    // must end in a tab and "index 2", and a gap or a swap of two lines fails here.
    EXPECT_EQ(line.substr(line.find('\t')),
              "\tindex " + std::to_string(colors.size()));
    colors.push_back({static_cast<std::uint8_t>(r),
                      static_cast<std::uint8_t>(g),
                      static_cast<std::uint8_t>(b)});
  }
  return colors;
}

// Each color once, in the order of first use.
void expect_palette_in_order_of_use(const Outputs& outputs) {
  // `next` is both the number of indices met so far and the one new index allowed. For 0 1 0 2 it
  // goes 1, 2, 2, 3; for 0 2 the assertion fails, as 2 is above 1. A failed ASSERT leaves this
  // function, not the test that called it.
  std::size_t next = 0;
  for (const std::uint8_t i : outputs.indices) {
    ASSERT_LE(i, next);
    if (i == next) ++next;
  }
  // Equal only when the last palette color was reached, so a color that no pixel uses fails here.
  EXPECT_EQ(next, outputs.palette.size());
  // The set merges equal colors, so its size falls short of the palette's if one is listed twice.
  EXPECT_EQ(
      std::set<Rgb>(outputs.palette.begin(), outputs.palette.end()).size(),
      outputs.palette.size());
}

// Pixels as RGB bytes, from colors.
Bytes pixels_of(const std::vector<Rgb>& colors) {
  Bytes pixels;
  for (const Rgb& c : colors) pixels.insert(pixels.end(), c.begin(), c.end());
  return pixels;
}

// A raw PPM of maxval 255. The bytes are appended as given, so for a whole picture the caller must
// bring 3 * width * height of them.
Bytes raw_ppm(std::size_t width, std::size_t height, const Bytes& rgb) {
  return joined(text("P6\n" + std::to_string(width) + " " +
                     std::to_string(height) + "\n255\n"),
                rgb);
}

class Sepindex : public ::testing::Test {
 protected:
  RunResult sepindex(const std::vector<std::string>& arguments,
                     const RunOptions& options = {}) {
    return run_program(kSepindex, arguments, dir_.path(), options);
  }
  Outputs outputs(const fs::path& dir) const {
    const Bytes gpl = read_file(dir / "FRACTAL.gpl");
    return {read_file(dir / "FRACTAL.DAT"),
            parse_gimp_palette(std::string(gpl.begin(), gpl.end()))};
  }
  Outputs outputs() const { return outputs(dir_.path()); }
  std::vector<std::string> leftovers() const {
    return hidden_names(dir_.path());
  }
  // Runs sepindex on `picture` given as a file; checks the summary line.
  Outputs index(const Bytes& picture, std::size_t width, std::size_t height,
                const std::vector<std::string>& options = {}) {
    write_file(dir_ / "picture", picture);
    std::vector<std::string> arguments = options;
    arguments.push_back("picture");
    const RunResult run = sepindex(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    const Outputs result = outputs();
    EXPECT_EQ(run.out, summary(width, height, result.palette.size()));
    const bool diffused =
        std::find(options.begin(), options.end(), "-e") != options.end();
    const auto scale = std::find(options.begin(), options.end(), "-s");
    const bool boxed = scale != options.end() && scale + 1 != options.end() &&
                       scale[1].find('x') != std::string::npos;
    EXPECT_EQ(run.err, width == 512 ? ""
                       : diffused   ? diffused_width_note(width)
                       : boxed      ? box_width_note(width)
                                    : width_note(width));
    EXPECT_EQ(result.indices.size(), width * height);
    return result;
  }

  TempDir dir_;
};

// A pipe that another program sharing it left non-blocking is waited on:
// its reads give EAGAIN whenever the writer is slower than sepindex.
TEST_F(Sepindex, WaitsOnAStandardInputLeftNonBlocking) {
  // The header's last newline is the single whitespace character after maxval; the samples start
  // right behind it.
  const std::string header = "P5 512 512 255\n";
  Bytes picture(header.begin(), header.end());
  for (int i = 0; i < 512 * 512; ++i) {
    // Seven grays, 0 to 180 in steps of 30, few enough to be kept without quantizing.
    picture.push_back(static_cast<std::uint8_t>(i % 7 * 30));
  }
  write_file(dir_ / "pic.pgm", picture);
  // The run to compare with: the same picture read from a file, its outputs left in the test's own
  // folder.
  ASSERT_EQ(sepindex({"pic.pgm"}).status, 0);
  // A folder of its own keeps the piped run from replacing the files it is compared with.
  fs::create_directory(dir_ / "piped");
  RunOptions piped;
  piped.stdin_bytes = &picture;
  piped.stdin_pieces = {4096};  // far less than the pipe holds
  piped.stdin_nonblocking = true;
  const RunResult run = sepindex({"-d", "piped", "-"}, piped);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir_ / "piped" / "FRACTAL.DAT"),
            read_file(dir_ / "FRACTAL.DAT"));
  EXPECT_EQ(read_file(dir_ / "piped" / "FRACTAL.gpl"),
            read_file(dir_ / "FRACTAL.gpl"));
}

// --- PNM ---------------------------------------------------------------

std::uint8_t scaled(std::uint32_t value, std::uint32_t maxval) {
  // Adding half of maxval before the division rounds to the nearest: 500 of 1000 gives (127500 +
  // 500) / 1000 = 128. The largest case, 65535 of 65535, stays below 17 million, well inside 32
  // bits.
  return static_cast<std::uint8_t>((value * 255 + maxval / 2) / maxval);
}

// The digit after the P gives the kind: 1 to 3 are plain text and 4 to 6 raw bytes, each in the
// order bitmap, gray, color.
struct PnmCase {
  char kind;  // '1' to '6'
  // Not used for bitmaps, whose header has no maxval; pnm_picture takes 1 for them.
  std::uint32_t maxval;
  // Also put between the kind and the width. It may hold a comment, which must then end with a
  // newline, or the number after it would be part of the comment.
  std::string separator;  // between header numbers
};

// A picture of random samples in the case's format, and the RGB a reader
// must make of it.
std::pair<Bytes, Bytes> pnm_picture(const PnmCase& c, std::size_t width,
                                    std::size_t height, Random& random) {
  // Each sample is drawn once and goes two ways, into the file in the case's format and into `rgb`
  // as the color expected of it, so the two can't drift apart.
  const bool bitmap = c.kind == '1' || c.kind == '4';
  const bool plain = c.kind <= '3';
  const int channels = (c.kind == '3' || c.kind == '6') ? 3 : 1;
  const std::uint32_t maxval = bitmap ? 1 : c.maxval;
  std::string header = std::string("P") + c.kind + c.separator +
                       std::to_string(width) + c.separator +
                       std::to_string(height);
  if (!bitmap) header += c.separator + std::to_string(maxval);
  // A single newline ends the header. In the raw formats the data starts right after one
  // whitespace character, so a second one would be read as a sample.
  Bytes file = text(header + "\n");
  Bytes rgb;
  // Gathers the samples of the plain kinds, to be added after the loops; it stays empty for the
  // raw kinds.
  std::string digits;
  for (std::size_t y = 0; y < height; ++y) {
    // Raw PBM rows start on a byte boundary: 11 pixels take (11 + 7) / 8 = 2 bytes, and the last 5
    // bits stay zero as padding.
    Bytes packed_row((width + 7) / 8, 0);
    for (std::size_t x = 0; x < width; ++x) {
      for (int k = 0; k < channels; ++k) {
        const std::uint32_t v =
            static_cast<std::uint32_t>(random() % (maxval + 1));
        // In PBM a 1 is black and a 0 white, the reverse of the gray kinds, where the largest
        // sample is white.
        const std::uint8_t v8 = bitmap ? (v ? 0 : 255) : scaled(v, maxval);
        // A gray or bitmap sample stands for red, green and blue alike and so goes in three times;
        // a color sample goes in once, as its pixel has three of them.
        rgb.insert(rgb.end(), channels == 3 ? 1 : 3, v8);
        if (bitmap && plain) {
          digits += std::to_string(v);  // PBM digits need no separators
        } else if (plain) {
          // Ends the line after every third pixel, so that the reader meets newlines as well as
          // spaces between samples.
          digits += std::to_string(v) + (x % 3 == 2 ? "\n" : " ");
        } else if (bitmap) {
          // The leftmost pixel is the highest bit: x = 0 goes to bit 7 of byte 0, and x = 10 to
          // bit 5 of byte 1.
          packed_row[x / 8] |= static_cast<std::uint8_t>(v << (7 - x % 8));
        } else if (maxval > 255) {
          // A maxval above 255 makes every raw sample two bytes, the high one first.
          file.push_back(static_cast<std::uint8_t>(v >> 8));
          file.push_back(static_cast<std::uint8_t>(v));
        } else {
          file.push_back(static_cast<std::uint8_t>(v));
        }
      }
    }
    if (bitmap && !plain) file = joined(file, packed_row);
    if (plain) digits += "\n";
  }
  return {joined(file, text(digits)), rgb};
}

TEST_F(Sepindex, ReadsEveryPnmKind) {
  // The maxvals include 256, the smallest that needs two bytes a raw sample, and 65535, the
  // largest PNM allows. The separators mix spaces, tabs, line ends and comments.
  const PnmCase cases[] = {
      {'1', 1, " "},          {'1', 1, "\n# a comment\n"},
      {'2', 1, " "},          {'2', 7, "\t"},
      {'2', 65535, " "},      {'3', 255, " "},
      {'3', 1000, "\n#x\n "}, {'4', 1, " "},
      {'5', 255, " "},        {'5', 256, "\n"},
      {'5', 3, " #c\n"},      {'6', 255, " "},
      {'6', 65535, " "},      {'6', 100, "  \r\n"},
  };
  // A fixed seed makes a failure repeatable. The cases share the generator, so a case added in the
  // middle changes the pictures of those after it.
  Random random(14);
  for (const PnmCase& c : cases) {
    const std::string where = std::string("P") + c.kind + " maxval " +
                              std::to_string(c.maxval) + " separator \"" +
                              c.separator + "\"";
    // A width of 11 leaves the last byte of a packed row partly filled. 33 pixels can't have more
    // than 33 colors, so exact colors can be expected without any option.
    const auto [file, rgb] = pnm_picture(c, 11, 3, random);
    const Outputs result = index(file, 11, 3);
    EXPECT_EQ(result.rgb(), rgb) << where;
    expect_palette_in_order_of_use(result);
  }
}

// --- PNG ---------------------------------------------------------------

#if SEP_HAVE_PNG

std::uint8_t to_8_bits(std::uint16_t value, int depth) {
  switch (depth) {
    case 1:
      return value ? 255 : 0;
    case 2:
      return static_cast<std::uint8_t>(value * 85);
    case 4:
      return static_cast<std::uint8_t>(value * 17);
    case 16:
      return static_cast<std::uint8_t>((value * 255u + 32767) / 65535);
    default:
      return static_cast<std::uint8_t>(value);
  }
}

// Adds 127 to round to the nearest: 100 at alpha 128 gives (12800 + 127) / 255 = 50. Alpha 255
// gives the color back unchanged, and alpha 0 gives 0.
std::uint8_t over_black(std::uint8_t c, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((c * alpha + 127) / 255);
}

// The RGB a reader must make of a picture that is not indexed.
Bytes expected_rgb(const PngPicture& picture) {
  const int type = picture.kind.color_type;
  const int depth = picture.kind.bit_depth;
  const int channels = channels_of(type);
  const bool color = (type & PNG_COLOR_MASK_COLOR) != 0;
  const bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
  Bytes rgb;
  // The samples of a pixel lie side by side, `channels` of them, with alpha last where there is
  // one.
  for (std::size_t p = 0; p < picture.samples.size() / channels; ++p) {
    const std::uint16_t* s = &picture.samples[p * channels];
    // The color without its alpha, in the same form as picture.transparent, so that the two
    // vectors can be compared directly.
    const std::vector<std::uint16_t> samples(s, s + (color ? 3 : 1));
    std::uint8_t a = alpha ? to_8_bits(s[channels - 1], depth) : 255;
    // Compared before scaling to 8 bits: two 16-bit colors that would become the same bytes are
    // still different here, and just the exact one is transparent.
    if (picture.transparent && samples == *picture.transparent) a = 0;
    for (int k = 0; k < 3; ++k) {
      // Gray uses its one sample for all three channels.
      rgb.push_back(over_black(to_8_bits(samples[color ? k : 0], depth), a));
    }
  }
  return rgb;
}

PngPicture random_png(const PngKind& kind, bool transparency, Random& random) {
  PngPicture picture;
  picture.kind = kind;
  picture.width = 7;  // odd sizes leave every interlace pass uneven
  picture.height = 5;
  const int channels = channels_of(kind.color_type);
  // The largest sample to draw. An 8-bit palette picture gets 200 colors rather than 256, so its
  // samples stop at 199; a 2-bit one stops at 3. No sample can then point past the palette made
  // below.
  const std::uint32_t most =
      kind.color_type == PNG_COLOR_TYPE_PALETTE
          ? (kind.bit_depth == 8 ? 200 : (1u << kind.bit_depth)) - 1
          : (1u << kind.bit_depth) - 1;
  for (std::size_t i = 0; i < 7 * 5 * std::size_t(channels); ++i) {
    picture.samples.push_back(
        static_cast<std::uint16_t>(random() % (most + 1)));
  }
  if (kind.color_type == PNG_COLOR_TYPE_PALETTE) {
    picture.palette.resize(3 * (most + 1));
    fill_random(picture.palette, random);
    if (transparency) {
      // Clear, half, opaque and nearly clear, for the first entries alone; the entries after them
      // count as opaque. The resize is for palettes of two colors, as PNG allows no more alphas
      // than palette entries.
      picture.palette_alpha = {0, 128, 255, 7};
      picture.palette_alpha.resize(std::min<std::size_t>(4, most + 1));
    }
  } else if (transparency) {
    // The first pixel's color is the transparent one.
    const int color_channels = (kind.color_type & PNG_COLOR_MASK_COLOR) ? 3 : 1;
    // One sample for gray, three for color. Taken from the picture itself, so at least one pixel
    // must come out black.
    picture.transparent = std::vector<std::uint16_t>(
        picture.samples.begin(), picture.samples.begin() + color_channels);
  }
  return picture;
}

// `transparency` asks for a tRNS chunk. It is false in the cases with an alpha channel, since PNG
// forbids tRNS there.
struct PngCase {
  PngKind kind;
  bool transparency;
};

TEST_F(Sepindex, ReadsEveryPngKind) {
  constexpr int kPalette = PNG_COLOR_TYPE_PALETTE, kGray = PNG_COLOR_TYPE_GRAY,
                kGrayAlpha = PNG_COLOR_TYPE_GRAY_ALPHA,
                kRgb = PNG_COLOR_TYPE_RGB, kRgba = PNG_COLOR_TYPE_RGB_ALPHA;
  const PngCase cases[] = {
      {{kPalette, 1}, false},
      {{kPalette, 2}, false},
      {{kPalette, 4}, true},
      {{kPalette, 8}, false},
      {{kPalette, 8}, true},
      {{kPalette, 2, true}, false},
      {{kPalette, 8, true}, true},
      {{kGray, 1}, false},
      {{kGray, 2}, false},
      {{kGray, 4}, false},
      {{kGray, 8}, false},
      {{kGray, 16}, false},
      {{kGray, 1, true}, false},
      {{kGray, 4}, true},
      {{kGray, 8}, true},
      {{kGray, 16, true}, true},
      {{kGrayAlpha, 8}, false},
      {{kGrayAlpha, 16}, false},
      {{kGrayAlpha, 8, true}, false},
      {{kRgb, 8}, false},
      {{kRgb, 16}, false},
      {{kRgb, 8}, true},
      {{kRgb, 16}, true},
      {{kRgb, 8, true}, false},
      {{kRgb, 16, true}, true},
      {{kRgba, 8}, false},
      {{kRgba, 16}, false},
      {{kRgba, 8, true}, false},
      {{kRgba, 16, true}, false},
  };
  Random random(12);
  for (const PngCase& c : cases) {
    const std::string where = "color type " +
                              std::to_string(c.kind.color_type) + ", " +
                              std::to_string(c.kind.bit_depth) + " bits" +
                              (c.kind.interlaced ? ", interlaced" : "") +
                              (c.transparency ? ", tRNS" : "");
    // 35 pixels have at most 35 colors and no palette has more than 200, so nothing here needs
    // quantizing.
    const PngPicture picture = random_png(c.kind, c.transparency, random);
    const Outputs result = index(encode_png(picture), 7, 5);
    // A palette picture must keep its own numbering, unused and repeated colors included, so the
    // check for order of first use belongs to the other branch alone.
    if (c.kind.color_type == kPalette) {
      // The indices and the whole palette as they were, tRNS composited.
      EXPECT_EQ(result.indices,
                Bytes(picture.samples.begin(), picture.samples.end()))
          << where;
      std::vector<Rgb> palette;
      // The palette may have more entries than there are alphas; the entries past the last alpha
      // are opaque.
      for (std::size_t i = 0; i < picture.palette.size() / 3; ++i) {
        const std::uint8_t a =
            i < picture.palette_alpha.size() ? picture.palette_alpha[i] : 255;
        palette.push_back({over_black(picture.palette[3 * i], a),
                           over_black(picture.palette[3 * i + 1], a),
                           over_black(picture.palette[3 * i + 2], a)});
      }
      EXPECT_EQ(result.palette, palette) << where;
    } else {
      EXPECT_EQ(result.rgb(), expected_rgb(picture)) << where;
      expect_palette_in_order_of_use(result);
    }
  }
}

// A palette picture with `colors` random colors, each used (while there
// are pixels enough), in a random order.
PngPicture palette_png(std::uint32_t width, std::uint32_t height,
                       std::size_t colors, Random& random) {
  PngPicture picture;
  picture.kind = {PNG_COLOR_TYPE_PALETTE, 8};
  picture.width = width;
  picture.height = height;
  picture.palette.resize(3 * colors);
  fill_random(picture.palette, random);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    // Goes round the colors before shuffling, so each is used if there are pixels enough: 256
    // pixels and 200 colors use the first 56 twice and the others once.
    picture.samples.push_back(static_cast<std::uint16_t>(i % colors));
  }
  std::shuffle(picture.samples.begin(), picture.samples.end(), random);
  return picture;
}

// The rounding rules, by values worked out by hand: a sample v of maxval m
// becomes round(255 v / m), and a color c at alpha a becomes
// round(c a / 255) over black.
TEST_F(Sepindex, SamplesAreScaledAndCompositedByHand) {
  // 500 of 1000 is 127.5 and rounds up to 128, and 7 of 1000 is 1.785 and becomes 2. Cutting the
  // fraction off would give 127 and 1.
  const Outputs pnm = index(text("P2 4 1 1000 500 1000 0 7\n"), 4, 1);
  // 3 of 7 is 109.28, so 109. The picture is a separate one because a file has a single maxval.
  const Outputs seven = index(text("P2 1 1 7 3\n"), 1, 1);
  PngPicture rgba;
  rgba.kind = {PNG_COLOR_TYPE_RGB_ALPHA, 8};
  rgba.width = 1;
  rgba.height = 1;
  // Alpha 128 takes 255 to 128 and 100 to 50.2, so 50.
  rgba.samples = {255, 100, 0, 128};
  const Outputs png = index(encode_png(rgba), 1, 1);
  EXPECT_EQ(pnm.rgb(), (Bytes{128, 128, 128, 255, 255, 255, 0, 0, 0, 2, 2, 2}));
  EXPECT_EQ(seven.rgb(), (Bytes{109, 109, 109}));
  EXPECT_EQ(png.rgb(), (Bytes{128, 50, 0}));
}

TEST_F(Sepindex, AnIndexedPictureWithMorePaletteColorsThanAllowedIsQuantized) {
  // The test needs 200 different colors, and this seed gives them. With another seed a color might
  // be drawn twice, and 199 could then be enough without quantizing.
  Random random(3);
  const PngPicture picture = palette_png(16, 16, 200, random);
  // The limit equals the number of palette colors, the last value at which the palette and the
  // indices must come through untouched.
  const Outputs kept = index(encode_png(picture), 16, 16, {"-n", "200"});
  ASSERT_EQ(kept.palette.size(), 200u);
  for (std::size_t i = 0; i < 200; ++i) {
    EXPECT_EQ(kept.palette[i],
              (Rgb{picture.palette[3 * i], picture.palette[3 * i + 1],
                   picture.palette[3 * i + 2]}))
        << i;
  }
  EXPECT_EQ(kept.indices,
            Bytes(picture.samples.begin(), picture.samples.end()));
  // All 200 colors are used and differ: one fewer means quantizing.
  const Outputs reduced = index(encode_png(picture), 16, 16, {"-n", "199"});
  // Once quantized, the picture has a new palette, numbered by first use and no longer in the
  // file's order.
  EXPECT_EQ(reduced.palette.size(), 199u);
  expect_palette_in_order_of_use(reduced);
}

#endif  // SEP_HAVE_PNG

// --- Colors ------------------------------------------------------------

TEST_F(Sepindex, FewColorsAreKeptExactlyInTheOrderOfFirstUse) {
  // The limit of 3 is just met. `b` comes first in the picture and must get index 0 although `a`
  // has the smaller values, so a sorted palette would fail.
  const Rgb a = {9, 8, 7}, b = {200, 0, 50}, c = {0, 0, 0};
  const Outputs result =
      index(raw_ppm(3, 2, pixels_of({b, a, b, c, a, c})), 3, 2, {"-n", "3"});
  EXPECT_EQ(result.palette, (std::vector<Rgb>{b, a, c}));
  EXPECT_EQ(result.indices, (Bytes{0, 1, 0, 2, 1, 2}));
}

// Sixteen far-apart colors, each with noise of a few levels: sixteen
// palette colors must give each its own index, and all its pixels that one.
TEST_F(Sepindex, QuantizingKeepsFarApartColorsApart) {
  Random random(16);
  std::vector<Rgb> centers;
  // Neighboring levels are 70 apart and the noise below moves a channel by at most 4, so two
  // clusters stay at least 62 apart in red or in green.
  for (const std::uint8_t r : {20, 90, 160, 230}) {
    for (const std::uint8_t g : {20, 90, 160, 230}) {
      centers.push_back(
          {r, g, static_cast<std::uint8_t>((r + g) % 140 ? 40 : 200)});
    }
  }
  std::vector<Rgb> pixels;
  std::vector<int> cluster;
  for (int i = 0; i < 64 * 64; ++i) {
    const int k = static_cast<int>(random() % 16);
    Rgb c = centers[k];
    for (std::uint8_t& channel : c) {
      // Adds -4 to 4. The centers' channels lie between 20 and 230, so the sum stays within a byte
      // and can't wrap round.
      channel = static_cast<std::uint8_t>(channel + random() % 9 - 4);
    }
    pixels.push_back(c);
    cluster.push_back(k);
  }
  const Bytes picture = raw_ppm(64, 64, pixels_of(pixels));
  const Outputs result = index(picture, 64, 64, {"-n16"});
  ASSERT_EQ(result.palette.size(), 16u);
  // The index the first pixel of each cluster got. emplace leaves an existing entry alone, so
  // every later pixel of the cluster is compared with that first one.
  std::map<int, std::uint8_t> index_of_cluster;
  std::set<std::uint8_t> indices;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const auto [at, added] =
        index_of_cluster.emplace(cluster[i], result.indices[i]);
    EXPECT_EQ(at->second, result.indices[i]) << "pixel " << i;
    if (added) indices.insert(result.indices[i]);
  }
  // Sixteen different indices for sixteen clusters: no two of them were merged.
  EXPECT_EQ(indices.size(), 16u);

  // The same picture from standard input gives the same bytes.
  fs::create_directory(dir_ / "again");
  // Goes to another folder, so that the palette of the first run is still there to compare with.
  RunOptions piped;
  piped.stdin_bytes = &picture;
  const RunResult again = sepindex({"-n16", "-d", "again", "-"}, piped);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_file(dir_ / "again" / "FRACTAL.DAT"), result.indices);
  EXPECT_EQ(read_file(dir_ / "again" / "FRACTAL.gpl"),
            read_file(dir_ / "FRACTAL.gpl"));
}

TEST_F(Sepindex, OneColorIsTheMeanOfAll) {
  // The mean of 10 and 12 is exactly 11, so the result does not hang on a rounding rule.
  const Outputs result =
      index(raw_ppm(2, 1, pixels_of({{10, 10, 10}, {12, 12, 12}})), 2, 1,
            {"-n", "1"});
  EXPECT_EQ(result.palette, (std::vector<Rgb>{{11, 11, 11}}));
  EXPECT_EQ(result.indices, (Bytes{0, 0}));
}

// --- Width -------------------------------------------------------------

TEST_F(Sepindex, WidthCropsOrPadsWithBlack) {
  const Rgb a = {1, 2, 3}, b = {4, 5, 6}, c = {7, 8, 9}, o = {0, 0, 0};
  // The rows are a b c and c b a. Cropping to 2 must leave a b and c b, and padding to 5 must add
  // two black pixels at the right of each row, not at the end of the picture.
  const Bytes picture = raw_ppm(3, 2, pixels_of({a, b, c, c, b, a}));
  EXPECT_EQ(index(picture, 2, 2, {"-w2"}).rgb(), pixels_of({a, b, c, b}));
  EXPECT_EQ(index(picture, 5, 2, {"-w", "5"}).rgb(),
            pixels_of({a, b, c, o, o, c, b, a, o, o}));
  EXPECT_EQ(index(picture, 3, 2, {"-w3"}).rgb(), pixels_of({a, b, c, c, b, a}));
  // No note for rows of 512.
  const Outputs wide = index(picture, 512, 2, {"-w512"});
  EXPECT_EQ(wide.rgb().size(), 512u * 2 * 3);
}

// Under 2>&1 the note comes after the line it comments on; options may
// follow the picture, as they may precede it.
TEST_F(Sepindex, TheNoteFollowsTheSummaryItCommentsOn) {
  write_file(dir_ / "picture", raw_ppm(3, 1, {1, 2, 3, 4, 5, 6, 1, 2, 3}));
  const struct {
    std::vector<std::string> arguments;
    std::size_t width, height, colors;
    std::string note;
  } cases[] = {
      {{"picture"}, 3, 1, 2, width_note(3)},
      {{"picture", "-w", "2"}, 2, 1, 2, width_note(2)},
      {{"-n", "1", "picture", "-w2"}, 2, 1, 1, width_note(2)},
      // The planes of -e have no checkerboard, but sepview needs the width.
      {{"-e", "picture"}, 3, 1, 8, diffused_width_note(3)},
      {{"-e", "-s", "400x240^", "picture"}, 400, 240, 8,
       diffused_width_note(400)},
      // A box sets the width, which -s 512 and -w would undo.
      {{"-s", "400x240^", "picture"}, 400, 240, 3, box_width_note(400)},
      {{"-e", "-w512", "picture"}, 512, 1, 8, ""},
  };
  for (const auto& c : cases) {
    const std::string where = ::testing::PrintToString(c.arguments);
    const TempDir streams;
    RunOptions both;
    both.stdout_path = both.stderr_path = (streams / "both").string();
    both.stdout_appends = both.stderr_appends = true;
    EXPECT_EQ(sepindex(c.arguments, both).status, 0) << where;
    EXPECT_EQ(read_text(streams / "both"),
              summary(c.width, c.height, c.colors) + c.note)
        << where;
  }
}

#if SEP_HAVE_PNG
TEST_F(Sepindex, AnIndexedPictureIsPaddedWithItsBlackOrWithBlackAdded) {
  PngPicture picture;
  picture.kind = {PNG_COLOR_TYPE_PALETTE, 8};
  picture.width = 2;
  picture.height = 1;
  picture.samples = {1, 0};

  picture.palette = {9, 9, 9, 0, 0, 0, 5, 5, 5};
  Outputs result = index(encode_png(picture), 3, 1, {"-w3"});
  EXPECT_EQ(result.indices, (Bytes{1, 0, 1}));
  EXPECT_EQ(result.palette.size(), 3u);

  picture.palette = {9, 9, 9, 5, 5, 5};
  result = index(encode_png(picture), 3, 1, {"-w3"});
  EXPECT_EQ(result.indices, (Bytes{1, 0, 2}));
  EXPECT_EQ(result.palette,
            (std::vector<Rgb>{{9, 9, 9}, {5, 5, 5}, {0, 0, 0}}));

  // A full palette without black: the picture's colors and black.
  picture.palette.clear();
  for (int i = 0; i < 256; ++i) {
    picture.palette.insert(picture.palette.end(),
                           {static_cast<std::uint8_t>(i), 1, 2});
  }
  result = index(encode_png(picture), 3, 1, {"-w3"});
  EXPECT_EQ(result.rgb(), pixels_of({{1, 1, 2}, {0, 1, 2}, {0, 0, 0}}));
}
#endif

// --- Size --------------------------------------------------------------

// A picture of one color, `width` x `height`.
Bytes flat_ppm(std::size_t width, std::size_t height, const Rgb& color) {
  return raw_ppm(width, height,
                 pixels_of(std::vector<Rgb>(width * height, color)));
}

// -s WIDTHxHEIGHT makes exactly that size: the picture scaled to fit inside,
// centred, an odd pixel of the bars more at the right or the bottom, and
// every pixel of the bars black, with -e too, whose dots stay off them;
// WIDTHxHEIGHT^ covers the whole. A light picture, whose diffusion puts a
// dot that is not black in every row and column it reaches.
TEST_F(Sepindex, ASizeIsFilledExactlyWithBlackBars) {
  const Rgb light = {230, 210, 170}, black = {0, 0, 0};
  const struct {
    std::size_t width, height;  // the picture's
    std::string size;
    std::vector<std::string> options;
    // Where the picture lies; the rest is black.
    std::size_t left, top, shown_width, shown_height;
  } cases[] = {
      // 400 x 133.3, 107 rows of bars: 53 above, 54 below.
      {300, 100, "400x240", {}, 0, 53, 400, 133},
      {300, 100, "400x240", {"-e"}, 0, 53, 400, 133},
      {300, 100, "400x240^", {}, 0, 0, 400, 240},
      {300, 100, "400x240^", {"-e"}, 0, 0, 400, 240},
      {100, 300, "400x240", {}, 160, 0, 80, 240},
      {100, 300, "400x240", {"-e", "-r2"}, 160, 0, 80, 240},
      {100, 300, "400x240^", {}, 0, 0, 400, 240},
      {100, 300, "400x240^", {"-e"}, 0, 0, 400, 240},
      // 79.2 x 240, 321 columns of bars: 160 left, 161 right.
      {99, 300, "400x240", {}, 160, 0, 79, 240},
      {99, 300, "400x240", {"-e"}, 160, 0, 79, 240},
      // Unscaled, the picture as it is, between bars.
      {400, 200, "400x240", {"-e"}, 0, 20, 400, 200},
      {400, 200, "400x240", {"-n", "1"}, 0, 20, 400, 200},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"-s", c.size});
    const std::string where = std::to_string(c.width) + " x " +
                              std::to_string(c.height) + " " +
                              ::testing::PrintToString(options);
    const bool diffused = !c.options.empty() && c.options[0] == "-e";
    const bool one_color = !c.options.empty() && c.options[0] == "-n";
    const Outputs result =
        index(flat_ppm(c.width, c.height, light), 400, 240, options);
    ASSERT_EQ(result.indices.size(), 400u * 240) << where;
    const Bytes rgb = result.rgb();
    std::vector<bool> lit_rows(240), lit_columns(400);
    std::size_t wrong = 0;
    for (std::size_t y = 0; y < 240; ++y) {
      for (std::size_t x = 0; x < 400; ++x) {
        const Rgb shown = {rgb[3 * (400 * y + x)], rgb[3 * (400 * y + x) + 1],
                           rgb[3 * (400 * y + x) + 2]};
        const bool inside = x >= c.left && x < c.left + c.shown_width &&
                            y >= c.top && y < c.top + c.shown_height;
        if (!inside || one_color) {
          wrong += shown != black;
        } else if (!diffused) {
          wrong += shown != light;
        } else if (shown != black) {
          lit_rows[y] = lit_columns[x] = true;
        }
      }
    }
    EXPECT_EQ(wrong, 0u) << where;
    if (diffused) {
      EXPECT_EQ(result.palette.size(), 8u) << where;
      for (std::size_t y = c.top; y < c.top + c.shown_height; ++y) {
        EXPECT_TRUE(lit_rows[y]) << where << ": row " << y;
      }
      for (std::size_t x = c.left; x < c.left + c.shown_width; ++x) {
        EXPECT_TRUE(lit_columns[x]) << where << ": column " << x;
      }
    } else {
      // The picture's color, then black for the bars, where there are any.
      const bool bars = c.shown_width != 400 || c.shown_height != 240;
      const std::vector<Rgb> palette = one_color ? std::vector<Rgb>{black}
                                       : bars ? std::vector<Rgb>{light, black}
                                              : std::vector<Rgb>{light};
      EXPECT_EQ(result.palette, palette) << where;
    }
  }
}

// With bars, the palette keeps a black for them: the picture's own, else
// one added after the picture's colors, which are chosen again one fewer
// where -n leaves no room for it. An indexed picture keeps its palette
// where it can.
TEST_F(Sepindex, TheBarsTakeThePicturesBlackOrOneAdded) {
  const Rgb a = {200, 10, 10}, b = {10, 200, 10}, o = {0, 0, 0};
  const Bytes two = raw_ppm(2, 1, pixels_of({a, b}));
  const Outputs added = index(two, 2, 3, {"-s", "2x3"});
  EXPECT_EQ(added.rgb(), pixels_of({o, o, a, b, o, o}));
  EXPECT_EQ(added.palette, (std::vector<Rgb>{a, b, o}));
  const Outputs own =
      index(raw_ppm(2, 1, pixels_of({o, b})), 2, 3, {"-s", "2x3", "-n2"});
  EXPECT_EQ(own.rgb(), pixels_of({o, o, o, b, o, o}));
  EXPECT_EQ(own.palette, (std::vector<Rgb>{o, b}));
  const Outputs fewer = index(two, 2, 3, {"-s", "2x3", "-n2"});
  EXPECT_EQ(fewer.palette.size(), 2u);
  EXPECT_EQ(fewer.palette.back(), o);
  EXPECT_EQ(fewer.indices, (Bytes{1, 1, 0, 0, 1, 1}));
#if SEP_HAVE_PNG
  PngPicture indexed;
  indexed.kind = {PNG_COLOR_TYPE_PALETTE, 8};
  indexed.width = 2;
  indexed.height = 1;
  indexed.samples = {1, 0};
  indexed.palette = {9, 9, 9, 5, 5, 5};
  const Outputs kept = index(encode_png(indexed), 4, 1, {"-s", "4x1"});
  EXPECT_EQ(kept.indices, (Bytes{2, 1, 0, 2}));
  EXPECT_EQ(kept.palette, (std::vector<Rgb>{{9, 9, 9}, {5, 5, 5}, {0, 0, 0}}));
  // Cropped unscaled, it stays indexed too.
  indexed.width = 5;
  indexed.samples = {0, 1, 0, 1, 1};
  const Outputs cropped = index(encode_png(indexed), 2, 1, {"-s", "2x1^"});
  EXPECT_EQ(cropped.indices, (Bytes{1, 0}));
  EXPECT_EQ(cropped.palette, (std::vector<Rgb>{{9, 9, 9}, {5, 5, 5}}));
#endif
}

#if SEP_HAVE_JPEG
// A cover's crop is the middle of the upright picture, an odd pixel more
// cut at the right or the bottom, whether or not the picture is scaled and
// whatever its EXIF orientation: 3 x 2 blocks of 16 x 16 pixels, each of
// its own color, stored turned each way.
TEST_F(Sepindex, ACoverCropsTheUprightMiddle) {
  const Rgb colors[2][3] = {{{250, 0, 0}, {0, 250, 0}, {0, 0, 250}},
                            {{250, 250, 0}, {0, 250, 250}, {250, 0, 250}}};
  constexpr std::size_t kWidth = 48, kHeight = 32, kBlock = 16;
  const struct {
    std::string size;
    std::size_t scaled_block;  // the blocks' side once scaled
    std::size_t left, top;     // of the crop, on the scaled picture
    std::size_t width, height;
  } cases[] = {
      {"21x16^", 8, 1, 0, 21, 16},   // scaled 24 x 16, 3 columns cut
      {"24x13^", 8, 0, 1, 24, 13},   // scaled 24 x 16, 3 rows cut
      {"45x32^", 16, 1, 0, 45, 32},  // unscaled, 3 columns cut
      {"48x29^", 16, 0, 1, 48, 29},  // unscaled, 3 rows cut
  };
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const bool swaps = orientation >= 5;
    JpegPicture picture;
    picture.width = swaps ? kHeight : kWidth;
    picture.height = swaps ? kWidth : kHeight;
    picture.orientation = orientation;
    picture.samples.resize(3 * kWidth * kHeight);
    const std::size_t w = picture.width, h = picture.height;
    // The stored pixel that shows at upright (x, y), as EXIF defines it.
    for (std::size_t y = 0; y < kHeight; ++y) {
      for (std::size_t x = 0; x < kWidth; ++x) {
        const std::size_t sx = orientation == 2 || orientation == 3 ? w - 1 - x
                               : orientation == 7 || orientation == 8
                                   ? w - 1 - y
                               : swaps ? y
                                       : x;
        const std::size_t sy = orientation == 3 || orientation == 4 ? h - 1 - y
                               : orientation == 6 || orientation == 7
                                   ? h - 1 - x
                               : swaps ? x
                                       : y;
        const Rgb& color = colors[y / kBlock][x / kBlock];
        std::copy(color.begin(), color.end(),
                  &picture.samples[3 * (sy * w + sx)]);
      }
    }
    write_file(dir_ / "picture.jpg", encode_jpeg(picture));
    for (const auto& c : cases) {
      const std::string where =
          "orientation " + std::to_string(orientation) + ", " + c.size;
      const RunResult run = sepindex({"-s", c.size, "picture.jpg"});
      ASSERT_EQ(run.status, 0) << where << ": " << run.err;
      EXPECT_EQ(run.out, summary(c.width, c.height, outputs().palette.size()))
          << where;
      Bytes expected;
      for (std::size_t y = 0; y < c.height; ++y) {
        for (std::size_t x = 0; x < c.width; ++x) {
          const Rgb& color = colors[(c.top + y) / c.scaled_block]
                                   [(c.left + x) / c.scaled_block];
          expected.insert(expected.end(), color.begin(), color.end());
        }
      }
      EXPECT_LE(largest_difference(outputs().rgb(), expected), 8) << where;
    }
  }
}
#endif

// --- Devices -----------------------------------------------------------

// The ideal plane colors, as a DEVICE file.
constexpr const char* kIdealDevice =
    "GIMP Palette\n0 0 0\n0 0 255\n255 0 0\n255 0 255\n0 255 0\n0 255 255\n"
    "255 255 0\n255 255 255\n";

// The colors of a GIMP palette, whatever its lines' names.
std::vector<Rgb> gimp_colors(const fs::path& palette) {
  std::istringstream lines(read_text(palette));
  std::vector<Rgb> colors;
  for (std::string line; std::getline(lines, line);) {
    unsigned r, g, b;
    if (std::sscanf(line.c_str(), "%u %u %u", &r, &g, &b) == 3) {
      colors.push_back({static_cast<std::uint8_t>(r),
                        static_cast<std::uint8_t>(g),
                        static_cast<std::uint8_t>(b)});
    }
  }
  return colors;
}

// A flat gray diffused onto a device averages, in linear light, to the
// gray brought into the device's range, K + (W - K) x on each channel, as
// the device shows its codes; without -D, to the gray itself. So the
// diffusion aims at the mapped color and counts the device's own.
TEST_F(Sepindex, AGrayDiffusedOntoADeviceAveragesToItsMappedLight) {
  const std::uint8_t gray = 188;  // half of white's light
  write_file(dir_ / "gray.ppm", flat_ppm(64, 64, {gray, gray, gray}));
  write_text(dir_ / "ideal.gpl", kIdealDevice);
  const fs::path devices = fs::path(EXAMPLES_DIR) / "devices";
  for (const std::string& device :
       {std::string("ideal.gpl"), (devices / "reflective-lcd.gpl").string(),
        (devices / "led-panel.gpl").string()}) {
    const RunResult run = sepindex({"-e", "-D", device, "gray.ppm"});
    ASSERT_EQ(run.status, 0) << device << ": " << run.err;
    const std::vector<Rgb> shown = gimp_colors(dir_ / device);
    ASSERT_EQ(shown.size(), 8u) << device;
    std::array<double, 3> mean{};
    const Bytes indices = read_file(dir_ / "FRACTAL.DAT");
    for (const std::uint8_t i : indices) {
      ASSERT_LT(i, 8) << device;
      for (int k = 0; k < 3; ++k) {
        mean[k] +=
            base::channel_linear_light(shown[i][k]) / double(indices.size());
      }
    }
    for (int k = 0; k < 3; ++k) {
      const double black = base::channel_linear_light(shown[0][k]),
                   white = base::channel_linear_light(shown[7][k]);
      EXPECT_NEAR(mean[k],
                  black + (white - black) * base::channel_linear_light(gray),
                  0.01)
          << device << ", channel " << k;
    }
  }
}

#if SEP_HAVE_JPEG
// On a photograph each example device gives other codes than -e, with -r
// too, every one of them 0 to 7, and FRACTAL.gpl still names the ideal
// colors; a DEVICE of the ideal colors is -e itself.
TEST_F(Sepindex, ADeviceChangesTheCodesOfAPhotographAndNotThePalette) {
  fs::copy_file(fs::path(EXAMPLES_DIR) / "photo.jpg", dir_ / "photo.jpg");
  write_text(dir_ / "ideal.gpl", kIdealDevice);
  const fs::path devices = fs::path(EXAMPLES_DIR) / "devices";
  const auto indexed = [&](std::vector<std::string> options) {
    options.insert(options.end(), {"-s", "96", "photo.jpg"});
    const RunResult run = sepindex(options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, summary(96, 64, 8));
    return outputs();
  };
  for (const char* passes : {"0", "2"}) {
    const Outputs plain = indexed({"-e", "-r", passes});
    EXPECT_EQ(indexed({"-e", "-r", passes, "-D", "ideal.gpl"}).indices,
              plain.indices)
        << passes;
    for (const char* device : {"reflective-lcd.gpl", "led-panel.gpl"}) {
      const std::string where = std::string(device) + ", -r " + passes;
      const Outputs on_device =
          indexed({"-e", "-r", passes, "-D", (devices / device).string()});
      EXPECT_EQ(on_device.palette, plain.palette) << where;
      ASSERT_EQ(on_device.indices.size(), plain.indices.size()) << where;
      std::size_t changed = 0, past = 0;
      for (std::size_t i = 0; i < plain.indices.size(); ++i) {
        changed += on_device.indices[i] != plain.indices[i];
        past += on_device.indices[i] > 7;
      }
      EXPECT_EQ(past, 0u) << where;
      // Not a few pixels here and there: the device's colors are far from
      // the corners.
      EXPECT_GT(changed, plain.indices.size() / 10) << where;
    }
  }
}
#endif

// The README's whole conversion: each program takes what the one before it
// wrote, with no options.
TEST_F(Sepindex, StartsTheWholeConversion) {
  Random random(512);
  // 1536 random pixels hold far more colors than a one-byte index can tell apart, so the
  // conversion starts with a quantized picture.
  Bytes rgb(512 * 3 * 3);
  fill_random(rgb, random);
  index(raw_ppm(512, 3, rgb), 512, 3);
  // The order matters: each run needs files that the runs before it left in the shared folder.
  for (const auto& [program, arguments] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {kSepmap, {"FRACTAL.gpl"}},
           {kSepdither, {}},
           {kSepview, {"-o", "planes.ppm"}}}) {
    const RunResult run = run_program(program, arguments, dir_.path());
    EXPECT_EQ(run.status, 0) << program << ": " << run.err;
  }
  // Checks the header's length and three bytes a pixel, not the colors themselves.
  EXPECT_EQ(read_file(dir_ / "planes.ppm").size(),
            std::string("P6\n512 3\n255\n").size() + 512 * 3 * 3);
}

// Started with standard descriptors closed, sepindex writes the same files
// and never a message into them; its line cannot be lost unsaid.
TEST_F(Sepindex, ClosedStandardDescriptorsChangeNothingButTheLine) {
  const Bytes picture = raw_ppm(3, 1, {1, 2, 3, 4, 5, 6, 1, 2, 3});
  write_file(dir_ / "picture", picture);
  // A run with the descriptors open gives the files that the runs below must match.
  ASSERT_EQ(sepindex({"picture"}).status, 0);
  const Bytes indices = read_file(dir_ / "FRACTAL.DAT");
  const Bytes palette = read_file(dir_ / "FRACTAL.gpl");
  // With standard output closed the status is 1, as the summary is lost, yet both files must still
  // be written. With standard error closed as well, the status is all that tells of it.
  const struct {
    std::vector<int> closed;
    int status;
    std::string err;
  } cases[] = {
      {{0}, 0, width_note(3)},
      {{2}, 0, ""},
      {{0, 2}, 0, ""},
      // The note comments on the line, which was not written.
      {{1}, 1, "sepindex: can't write standard output: Bad file descriptor\n"},
      {{1, 2}, 1, ""},
      {{0, 1, 2}, 1, ""},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that the files compared can't be left from an earlier run.
    const TempDir dir;
    write_file(dir / "picture", picture);
    RunOptions options;
    options.closed_descriptors = c.closed;
    const RunResult run =
        run_program(kSepindex, {"picture"}, dir.path(), options);
    const std::string where = ::testing::PrintToString(c.closed);
    EXPECT_EQ(run.status, c.status) << where;
    EXPECT_EQ(run.err, c.err) << where;
    EXPECT_EQ(read_file(dir / "FRACTAL.DAT"), indices) << where;
    EXPECT_EQ(read_file(dir / "FRACTAL.gpl"), palette) << where;
    // The picture and the two outputs, and nothing besides.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3)
        << where;
  }
}

// --- Failures ----------------------------------------------------------

#if SEP_HAVE_PNG
// A small PNG whose bytes the failure cases cut and break.
Bytes small_png() {
  Random random(5);
  PngPicture picture = random_png({PNG_COLOR_TYPE_RGB, 8}, false, random);
  return encode_png(picture);
}

// `png` with its IHDR saying width x height, the chunk's CRC made right.
Bytes with_size(Bytes png, std::uint32_t width, std::uint32_t height) {
  // The width is at byte 16, after the 8-byte signature and the length and type of the IHDR chunk,
  // 4 bytes each; the height follows at 20. PNG stores numbers with the high byte first.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  const uLong crc = ::crc32(0, png.data() + 12, 17);  // "IHDR" and its data
  // The CRC follows the 13 bytes of IHDR data: 16 + 13 = 29.
  for (int i = 0; i < 4; ++i) {
    png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  }
  return png;
}

// `png` with one byte of its first IDAT's data changed, and the chunk's
// CRC made right when `fix_crc`, so that only the compressed data is bad.
Bytes with_bad_data(Bytes png, bool fix_crc) {
  // Walks the chunks from behind the signature. A chunk is a 4-byte length, a 4-byte type, the
  // data and a 4-byte CRC, so the next one starts 12 + length further on. `png` must have an IDAT
  // chunk, as finding it is what ends the loop.
  std::size_t at = 8;
  for (;;) {
    const std::uint32_t length = std::uint32_t{png[at]} << 24 |
                                 std::uint32_t{png[at + 1]} << 16 |
                                 std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT") {
      // Flips all the bits, so the byte is sure to differ from what it was.
      png[at + 8 + 2] ^= 0xFF;  // past the zlib header
      if (fix_crc) {
        // The CRC covers the type and the data but not the length, hence the start at `at` + 4 and
        // the 4 bytes more.
        const uLong crc = ::crc32(0, png.data() + at + 4, length + 4);
        for (int i = 0; i < 4; ++i) {
          png[at + 8 + length + i] =
              static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
      }
      return png;
    }
    at += 12 + length;
  }
}
#endif

// A picture that sepindex must refuse. `err` has to contain `name`, because the piped runs replace
// it there with "standard input".
struct FailureCase {
  std::string name;  // written with `bytes` into the folder
  Bytes bytes;
  // The line, or, for a line that ends with what libpng or zlib says, its
  // start.
  std::string err;
  // When longer than `bytes`, the file's length, the rest of it a hole.
  std::uintmax_t length = 0;
};

std::vector<FailureCase> picture_failures() {
  // The limit is 16384 x 16384 = 268435456 pixels; 20000 x 20000 is 400 million.
  const std::string big =
      "20000 x 20000 pixels, more than sepindex takes (at "
      "most 268435456)\n";
  // Several cases miss by little. short.pbm needs 2 bytes a row for 9 pixels, so 4, and has 3;
  // maxval.pgm is one above the largest maxval; raw_above.pgm holds the two-byte sample 0x0200 =
  // 512, above its 300.
  std::vector<FailureCase> cases = {
      {"text", text("hello\n"),
       "sepindex: text: not a PNG, JPEG, GIF, WebP, TIFF, HEIC, AVIF, JPEG "
       "XL, BMP or PNM picture\n"},
      {"empty",
       {},
       "sepindex: empty: not a PNG, JPEG, GIF, WebP, TIFF, HEIC, AVIF, JPEG "
       "XL, BMP or PNM picture\n"},
      {"huge.ppm", text("P6\n20000 20000\n255\n...."),
       "sepindex: huge.ppm: " + big},
      {"short.ppm", text("P6\n100 100\n255\nabcdef"),
       "sepindex: short.ppm: truncated\n"},
      {"short.pgm", text("P2\n2 2\n255\n1 2 3"),
       "sepindex: short.pgm: truncated\n"},
      {"short.pbm", text("P4\n9 2\n\x01\x02\x03"),
       "sepindex: short.pbm: truncated\n"},
      {"zero.pgm", text("P5 0 2 255\n"),
       "sepindex: zero.pgm: bad PNM header\n"},
      {"maxval.pgm", text("P5 1 1 65536\n\x01\x01\x01"),
       "sepindex: maxval.pgm: bad PNM header\n"},
      {"minus.ppm", text("P3\n-1 1\n255\n1 2 3\n"),
       "sepindex: minus.ppm: bad PNM header\n"},
      {"glued.ppm", text("P6\n1 1\n255x\x01\x02\x03"),
       "sepindex: glued.ppm: bad PNM header\n"},
      {"above.pgm", text("P2\n2 1\n3\n1 9\n"),
       "sepindex: above.pgm: bad PNM data\n"},
      {"raw_above.pgm", joined(text("P5\n1 1\n300\n"), {0x02, 0x00}),
       "sepindex: raw_above.pgm: bad PNM data\n"},
      {"letter.pbm", text("P1\n2 1\n0 2\n"),
       "sepindex: letter.pbm: bad PNM data\n"},
  };
#if SEP_HAVE_PNG
  const Bytes png = small_png();
  // The cuts fall after the signature, between the width and the height, at the end of IHDR,
  // further on, and near the end: 13 bytes short loses the 12-byte IEND chunk and one byte before
  // it, 1 byte short the last byte of its CRC. The casts give the list a single type.
  for (const std::size_t length :
       {8, 20, 33, 60, int(png.size()) - 13, int(png.size()) - 1}) {
    cases.push_back(
        {"cut" + std::to_string(length) + ".png",
         Bytes(png.begin(), png.begin() + length),
         "sepindex: cut" + std::to_string(length) + ".png: truncated\n"});
  }
  // In the first case the chunk's CRC no longer fits its data; in the second it does, so the
  // damage shows in the decompression. The text after "bad PNG: " is the library's own and is left
  // out.
  cases.push_back(
      {"crc.png", with_bad_data(png, false), "sepindex: crc.png: bad PNG: "});
  cases.push_back(
      {"zlib.png", with_bad_data(png, true), "sepindex: zlib.png: bad PNG: "});
  cases.push_back(
      {"huge.png", with_size(png, 20000, 20000), "sepindex: huge.png: " + big});
  // Within the limit, but the data cannot hold the pixels.
  cases.push_back({"claims.png", with_size(png, 16384, 16384),
                   "sepindex: claims.png: truncated\n"});
  Random random(9);
  PngPicture past = palette_png(4, 4, 3, random);
  // The palette has the entries 0 to 2, so 3 is the first index past it.
  past.samples[7] = 3;
  cases.push_back(
      {"past.png", encode_png(past),
       "sepindex: past.png: bad PNG: a pixel's index is past the palette\n"});
#else
  cases.push_back(
      {"any.png", text("\x89PNG\r\n\x1a\n rest"),
       "sepindex: any.png: this sepindex was built without PNG support\n"});
#endif
  return cases;
}

// Every test starts with old outputs in the folder, and a run that fails must leave them as they
// were. Tests can do several runs one after the other because none of them may change those files.
class SepindexFailure : public Sepindex {
 protected:
  void SetUp() override { old_.write(dir_.path()); }
  void expect_old_outputs(const std::string& where) {
    old_.expect_kept(dir_.path(), where);
  }
  void expect_failure(const RunResult& run, const std::string& err,
                      const std::string& where) {
    old_.expect_failure(dir_.path(), run, err, where);
  }

  const SepindexOldOutputs old_;
};

TEST_F(SepindexFailure, BadPicturesLeaveTheOldOutputs) {
  for (const FailureCase& c : picture_failures()) {
    write_file(dir_ / c.name, c.bytes);
    expect_failure(sepindex({c.name}), c.err, c.name);
    RunOptions piped;
    piped.stdin_bytes = &c.bytes;
    // The same bytes through a pipe must give the same line with another name in it. replace()
    // changes the first place where the name occurs, which is right behind "sepindex: ".
    std::string err = c.err;
    err.replace(err.find(c.name), c.name.size(), "standard input");
    expect_failure(sepindex({"-"}, piped), err, c.name + " piped");
  }
}

TEST_F(SepindexFailure, UnreadablePicturesAndUnwritableFolders) {
  write_file(dir_ / "good.ppm", raw_ppm(1, 1, {1, 2, 3}));
  // A plain file given to -d, for the "Not a directory" case.
  write_file(dir_ / "file", {});
  fs::create_directory(dir_ / "folder");
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"missing.png"},
       "sepindex: can't read missing.png: No such file or directory\n"},
      {{"folder"}, "sepindex: can't read folder: Is a directory\n"},
      {{"-dnowhere", "good.ppm"},
       "sepindex: can't write nowhere/FRACTAL.DAT: No such file or "
       "directory\n"},
      {{"-d", "file", "good.ppm"},
       "sepindex: can't write file/FRACTAL.DAT: Not a directory\n"},
  };
  for (const auto& c : cases) {
    expect_failure(sepindex(c.arguments), c.err,
                   ::testing::PrintToString(c.arguments));
  }
}

// Neither output is replaced while the other cannot be: a folder in the way
// of either name.
TEST_F(SepindexFailure, AFolderInTheWayOfEitherOutputReplacesNeither) {
  write_file(dir_ / "good.ppm", raw_ppm(1, 1, {1, 2, 3}));
  for (const std::string blocked : {"FRACTAL.DAT", "FRACTAL.gpl"}) {
    fs::create_directory(dir_ / "out");
    // The folder in the way has something in it, so it can't be removed as an empty one either.
    fs::create_directories(dir_ / "out" / blocked / "inside");
    const std::string other =
        blocked == "FRACTAL.DAT" ? "FRACTAL.gpl" : "FRACTAL.DAT";
    // The old bytes stand under the other name, whichever it is; they are just compared, not
    // parsed, so a replacement would show.
    write_file(dir_ / "out" / other, old_.indices());
    const RunResult run = sepindex({"-dout", "good.ppm"});
    EXPECT_EQ(run.status, 1) << blocked;
    EXPECT_EQ(run.err, "sepindex: can't write out/" + blocked +
                           ": not a regular file\n");
    EXPECT_EQ(read_file(dir_ / "out" / other), old_.indices()) << blocked;
    EXPECT_TRUE(leftovers().empty()) << blocked;
    // Cleared so that the next round can block the other name in a new folder.
    fs::remove_all(dir_ / "out");
  }
}

// A header that claims many pixels and brings few is refused before
// anything is allocated for them, and a file that says it is longer than
// sepindex takes before it is read: under a memory limit far below what
// the pixels or the file would take, the run still ends with its line.
TEST_F(SepindexFailure, AClaimOfManyPixelsIsRefusedBeforeAllocating) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  if (programs_are_emulated()) {
    GTEST_SKIP() << "an emulator reserves more address space than the limit";
  }
  // The pixels claims.ppm promises take 6 bytes each, 1.5 GiB together. long.ppm is a whole
  // picture made one byte longer than 1 GiB, so its length alone must get it refused.
  std::vector<FailureCase> cases = {
      {"claims.ppm", text("P6\n16384 16384\n65535\nabc"),
       "sepindex: claims.ppm: truncated\n"},
      {"long.ppm", text("P6\n1 1\n255\nabc"),
       "sepindex: long.ppm: longer than 1 GiB, more than sepindex takes\n",
       (std::uintmax_t{1} << 30) + 1},
  };
#if SEP_HAVE_PNG
  Random random(2);
  // 16-bit RGBA takes 8 bytes a pixel, so at 16384 x 16384 the claim comes to 2 GiB.
  PngPicture rgba = random_png({PNG_COLOR_TYPE_RGB_ALPHA, 16}, false, random);
  cases.push_back({"claims.png", with_size(encode_png(rgba), 16384, 16384),
                   "sepindex: claims.png: truncated\n"});
#endif
  for (const FailureCase& c : cases) {
    write_file(dir_ / c.name, c.bytes);
    // Lengthens the file without writing the bytes; what is added reads as zeros.
    if (c.length > c.bytes.size()) fs::resize_file(dir_ / c.name, c.length);
    RunOptions limited;
    // 400000 KiB, about 390 MiB, for the address space of the whole program.
    limited.address_space_limit = 400000L << 10;
    const RunResult run =
        run_program(kSepindex, {c.name}, dir_.path(), limited);
    expect_failure(run, c.err, c.name);
  }
}

// A picture of one wide row, scaled down, is read within 8 bytes a pixel
// and 64 MiB: the rows handed to the scaling thread take no more room than
// the picture has rows.
TEST_F(Sepindex, AWideRowIsScaledWithinEightBytesAPixel) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  if (programs_are_emulated()) {
    GTEST_SKIP() << "an emulator reserves more address space than the limit";
  }
  // 2097152 pixels, 6 MiB of samples.
  constexpr std::uint64_t kWidth = std::uint64_t{1} << 21;
  std::string ppm = "P6\n" + std::to_string(kWidth) + " 1\n255\n";
  // One gray throughout, so the scaled row must have a single color.
  ppm.append(3 * kWidth, '\x80');
  write_file(dir_ / "row.ppm", text(ppm));
  RunOptions limited;
  // 16 MiB for the pixels and 64 MiB for the rest, 80 MiB in all.
  limited.address_space_limit = static_cast<long>(8 * kWidth + (64 << 20));
  const RunResult run =
      run_program(kSepindex, {"-s", "5", "row.ppm"}, dir_.path(), limited);
  EXPECT_EQ(run.status, 0) << run.err;
  // Scaling 2097152 pixels to 5 would make the height far less than one row; it must still be 1.
  EXPECT_EQ(run.out, "width 5, height 1, 1 color\n");
}

// A DEVICE that cannot be read, is no palette or not a device's is
// refused with its line before the picture is read, the old outputs kept.
TEST_F(SepindexFailure, ABadDeviceIsRefusedByName) {
  write_file(dir_ / "good.ppm", raw_ppm(1, 1, {1, 2, 3}));
  std::string seven, flat;
  for (int i = 0; i < 8; ++i) {
    if (i < 7) seven += std::to_string(30 * i) + " 0 0\n";
    flat += i % 2 ? "255 0 0\n" : "0 255 0\n";  // on one line
  }
  write_text(dir_ / "seven.gpl", "GIMP Palette\n" + seven);
  write_text(dir_ / "flat", flat);
  write_text(dir_ / "text", "a device\n");
  write_text(dir_ / "photo.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\r", 12));
  fs::create_directory(dir_ / "folder");
  const struct {
    std::string device, err;
  } cases[] = {
      {"missing", "sepindex: can't read missing: No such file or directory\n"},
      {"folder", "sepindex: can't read folder: Is a directory\n"},
      {"text",
       "sepindex: text:1: not a color: R G B from 0 to 255, RRGGBB or "
       "#RRGGBB\n"},
      {"photo.png",
       "sepindex: photo.png: a PNG picture, not a palette; "
       "sepindex makes a palette from a picture\n"},
      {"seven.gpl",
       "sepindex: seven.gpl: a device's palette holds eight colors, not 7\n"},
      {"flat",
       "sepindex: flat: its eight colors span no volume (flat or all "
       "alike), not a device's\n"},
  };
  for (const auto& c : cases) {
    expect_failure(sepindex({"-e", "-D", c.device, "good.ppm"}), c.err,
                   c.device);
  }
  // From standard input, named so.
  const Bytes seven_bytes = text(seven);
  RunOptions piped;
  piped.stdin_bytes = &seven_bytes;
  expect_failure(sepindex({"-e", "-D-", "good.ppm"}, piped),
                 "sepindex: standard input: a device's palette holds eight "
                 "colors, not 7\n",
                 "piped");
}

// A thin picture covering a tall box is refused when the side it is
// scaled to before the crop is past the pixel limit, though the crop is
// not.
TEST_F(SepindexFailure, ACoverPastThePixelLimitBeforeItsCrop) {
  write_file(dir_ / "thin.ppm", flat_ppm(65536, 1, {1, 2, 3}));
  expect_failure(sepindex({"-s", "1x4097^", "thin.ppm"}),
                 "sepindex: thin.ppm: 268500992 x 4097 pixels, more than "
                 "sepindex takes (at most 268435456)\n",
                 "1x4097^");
  const RunResult within = sepindex({"-s", "1x4096^", "thin.ppm"});
  EXPECT_EQ(within.status, 0) << within.err;
  EXPECT_EQ(within.out, summary(1, 4096, 1));
}

TEST_F(SepindexFailure, UsageErrors) {
  write_file(dir_ / "good.ppm", raw_ppm(1, 1, {1, 2, 3}));
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{}, "sepindex: no picture given\n"},
      {{"good.ppm", "good.ppm"}, "sepindex: more than one picture given\n"},
      {{"-n0", "good.ppm"}, "sepindex: invalid number of colors: 0\n"},
      {{"-n", "257", "good.ppm"}, "sepindex: invalid number of colors: 257\n"},
      {{"-n", "-3", "good.ppm"}, "sepindex: invalid number of colors: -3\n"},
      {{"-w0", "good.ppm"}, "sepindex: invalid width: 0\n"},
      {{"-w268435457", "good.ppm"}, "sepindex: invalid width: 268435457\n"},
      {{"-w5x", "good.ppm"}, "sepindex: invalid width: 5x\n"},
      {{"-s0", "good.ppm"}, "sepindex: invalid scaled width: 0\n"},
      {{"-s268435457", "good.ppm"},
       "sepindex: invalid scaled width: 268435457\n"},
      {{"-s", "x240", "good.ppm"}, "sepindex: invalid scaled size: x240\n"},
      {{"-s", "400x", "good.ppm"}, "sepindex: invalid scaled size: 400x\n"},
      {{"-s", "0x240", "good.ppm"}, "sepindex: invalid scaled size: 0x240\n"},
      {{"-s", "400x240^^", "good.ppm"},
       "sepindex: invalid scaled size: 400x240^^\n"},
      {{"-s", "400x^", "good.ppm"}, "sepindex: invalid scaled size: 400x^\n"},
      {{"-s", "400x240x2", "good.ppm"},
       "sepindex: invalid scaled size: 400x240x2\n"},
      {{"-s", "400^", "good.ppm"}, "sepindex: invalid scaled width: 400^\n"},
      {{"-s", "16384x16385", "good.ppm"},
       "sepindex: invalid scaled size: 16384x16385\n"},
      {{"-s", "268435456x268435456^", "good.ppm"},
       "sepindex: invalid scaled size: 268435456x268435456^\n"},
      {{"-s", "400x240", "-w", "512", "good.ppm"},
       "sepindex: -s WIDTHxHEIGHT and -w can't be given together\n"},
      {{"-D", "device.gpl", "good.ppm"}, "sepindex: -D needs -e\n"},
      {{"-n8", "-Ddevice.gpl", "good.ppm"}, "sepindex: -D needs -e\n"},
      {{"-e", "-D", "-", "-"},
       "sepindex: DEVICE and IMAGE can't both be standard input\n"},
      {{"-e", "-n8", "good.ppm"},
       "sepindex: -e and -n can't be given together\n"},
      {{"-n", "256", "-e", "good.ppm"},
       "sepindex: -e and -n can't be given together\n"},
      {{"-r", "2", "good.ppm"}, "sepindex: -r needs -e\n"},
      {{"-r0", "-n8", "good.ppm"}, "sepindex: -r needs -e\n"},
      {{"-e", "-r9", "good.ppm"}, "sepindex: invalid number of passes: 9\n"},
      {{"-e", "-r", "-1", "good.ppm"},
       "sepindex: invalid number of passes: -1\n"},
      {{"-e", "-r00", "good.ppm"}, "sepindex: invalid number of passes: 00\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = sepindex(c.arguments);
    const std::string where = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, 2) << where;
    EXPECT_EQ(run.err, c.err + kUsage) << where;
    EXPECT_EQ(run.out, "") << where;
    expect_old_outputs(where);
  }
  const RunResult unknown = sepindex({"-x", "good.ppm"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.ends_with(kUsage));
  const RunResult help = sepindex({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(kUsage)) << help.out;
  expect_old_outputs("-h");
}

}  // namespace
}  // namespace tests

// sepmap's library: the plane colors it chooses for palette colors, and the
// palette files it reads and refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "mapping/color_difference.h"
#include "mapping/nearest.h"
#include "mapping/palette.h"
#include "test_support.h"

namespace mapping {
namespace {

// The color of each code (blue 1, red 2, green 4), written out here rather
// than taken from sepmap, in linear light: red, green, blue.
constexpr std::array<std::array<int, 3>, 8> kCodeColors = {{
    {0, 0, 0},  // black
    {0, 0, 1},  // blue
    {1, 0, 0},  // red
    {1, 0, 1},  // magenta
    {0, 1, 0},  // green
    {0, 1, 1},  // cyan
    {1, 1, 0},  // yellow
    {1, 1, 1},  // white
}};

Rgb plane_color(std::uint8_t code) {
  const auto& c = kCodeColors[code];
  return {static_cast<std::uint8_t>(255 * c[0]),
          static_cast<std::uint8_t>(255 * c[1]),
          static_cast<std::uint8_t>(255 * c[2])};
}

// The mix of two codes in linear light, doubled to stay in integers.
std::array<int, 3> doubled_mix(std::uint8_t a, std::uint8_t b) {
  return {kCodeColors[a][0] + kCodeColors[b][0],
          kCodeColors[a][1] + kCodeColors[b][1],
          kCodeColors[a][2] + kCodeColors[b][2]};
}

// sRGB of linear-light 0, 0.5 or 1, given doubled.
std::uint8_t encode(int doubled) {
  return doubled == 0 ? 0 : doubled == 2 ? 255 : 188;
}

TEST(SepmapColors, PlaneColorsMapToThemselves) {
  std::vector<Rgb> colors;
  for (std::uint8_t code = 0; code < 8; ++code) {
    colors.push_back(plane_color(code));
  }
  const auto plain = plain_colormap(colors);
  const auto dithered = dithered_colormap(colors);
  for (std::uint8_t code = 0; code < 8; ++code) {
    EXPECT_EQ(plain[code], code);
    EXPECT_EQ(dithered[2 * code], code);
    EXPECT_EQ(dithered[2 * code + 1], code);
  }
  for (std::size_t i = 8; i < 256; ++i) {
    EXPECT_EQ(plain[i], 0) << i;
    EXPECT_EQ(dithered[2 * i] | dithered[2 * i + 1], 0) << i;
  }
}

TEST(SepmapColors, EvenMixesMapToAPairWithTheSameMix) {
  std::vector<Rgb> colors;
  std::vector<std::array<int, 3>> mixes;
  for (std::uint8_t a = 0; a < 8; ++a) {
    for (std::uint8_t b = a + 1; b < 8; ++b) {
      const std::array<int, 3> mix = doubled_mix(a, b);
      mixes.push_back(mix);
      colors.push_back({encode(mix[0]), encode(mix[1]), encode(mix[2])});
    }
  }
  const auto dithered = dithered_colormap(colors);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const std::uint8_t first = dithered[2 * i], second = dithered[2 * i + 1];
    EXPECT_LE(first, second) << i;
    EXPECT_EQ(doubled_mix(first, second), mixes[i]) << "color " << i;
  }
  // Black with white, blue with yellow, red with cyan and green with
  // magenta all give the same gray: the lowest pair wins, every time.
  const auto gray = dithered_colormap({{188, 188, 188}});
  EXPECT_EQ(gray[0], 0);
  EXPECT_EQ(gray[1], 7);
}

// Published CIELAB values of the sRGB primaries and white (D65), and ΔE*ab
// of the first pair in Sharma, Wu and Dalal's CIEDE2000 test data.
TEST(SepmapColors, CielabOfKnownColors) {
  const struct {
    Rgb color;
    base::Lab lab;
  } cases[] = {
      {{255, 0, 0}, {53.24, 80.09, 67.20}},
      {{0, 255, 0}, {87.73, -86.18, 83.18}},
      {{0, 0, 255}, {32.30, 79.19, -107.86}},
      {{255, 255, 255}, {100, 0, 0}},
      {{119, 119, 119}, {50.03, 0, 0}},
  };
  for (const auto& c : cases) {
    const base::Lab lab = cielab(linear_light(c.color));
    EXPECT_NEAR(lab.l, c.lab.l, 0.01) << int{c.color.r};
    EXPECT_NEAR(lab.a, c.lab.a, 0.01) << int{c.color.r};
    EXPECT_NEAR(lab.b, c.lab.b, 0.01) << int{c.color.r};
  }
  EXPECT_NEAR(delta_e({50, 2.6772, -79.7751}, {50, 0, -82.7485}), 4.0011,
              1e-4);
}

// A mix as doubled channels keeps the family of the plane color `family`
// (a code) when the family's channels are equal and above every other
// channel; family 7 (white) means neutral.
bool in_family(const std::array<int, 3>& mix, std::uint8_t family) {
  std::optional<int> level;
  int highest_other = -1;
  for (std::size_t c = 0; c < 3; ++c) {
    if (kCodeColors[family][c] == 0) {
      highest_other = std::max(highest_other, mix[c]);
    } else if (level && *level != mix[c]) {
      return false;
    } else {
      level = mix[c];
    }
  }
  return *level > highest_other;
}

constexpr std::uint8_t kBlack = 0, kBlue = 1, kRed = 2, kMagenta = 3,
                       kGreen = 4, kCyan = 5, kYellow = 6, kWhite = 7;

constexpr std::uint8_t codes(std::initializer_list<std::uint8_t> list) {
  std::uint8_t set = 0;
  for (std::uint8_t code : list) set |= static_cast<std::uint8_t>(1 << code);
  return set;
}

// The issue's cases: what COLORMAP may give a color, and the family its
// BIGCOLOR pair's mix must keep (or black, where `black` allows it).
TEST(SepmapColors, ColorsKeepTheirFamily) {
  const struct {
    Rgb color;
    std::uint8_t plain;  // the allowed codes, one bit each
    std::uint8_t family;
    bool black;
  } cases[] = {
      {{200, 30, 30}, codes({kRed}), kRed, false},
      {{30, 160, 30}, codes({kGreen}), kGreen, false},
      {{40, 40, 220}, codes({kBlue}), kBlue, false},
      {{220, 220, 40}, codes({kYellow}), kYellow, false},
      {{40, 200, 200}, codes({kCyan}), kCyan, false},
      {{200, 40, 200}, codes({kMagenta}), kMagenta, false},
      {{0, 100, 0}, codes({kBlack, kGreen}), kGreen, true},
      {{90, 90, 90}, codes({kBlack, kWhite}), kWhite, false},
      {{160, 160, 160}, codes({kBlack, kWhite}), kWhite, false},
  };
  for (const auto& c : cases) {
    const auto plain = plain_colormap({c.color});
    const auto dithered = dithered_colormap({c.color});
    const std::string where = ::testing::PrintToString(
        std::array<int, 3>{c.color.r, c.color.g, c.color.b});
    EXPECT_TRUE(c.plain & (1 << plain[0]))
        << where << " got code " << int{plain[0]};
    const std::array<int, 3> mix = doubled_mix(dithered[0], dithered[1]);
    EXPECT_TRUE(in_family(mix, c.family) ||
                (c.black && mix == std::array<int, 3>{0, 0, 0}))
        << where << " got " << int{dithered[0]} << " with "
        << int{dithered[1]};
  }
}

// Grays 0, 17, ..., 255: COLORMAP black, then white; BIGCOLOR neutral mixes
// that never get darker, the half-tone among them.
TEST(SepmapColors, GrayRampStaysGray) {
  std::vector<Rgb> ramp;
  for (int v = 0; v <= 255; v += 17) {
    const auto g = static_cast<std::uint8_t>(v);
    ramp.push_back({g, g, g});
  }
  const auto plain = plain_colormap(ramp);
  const auto dithered = dithered_colormap(ramp);
  int changes = 0, last_level = 0;
  bool half_tone = false;
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    EXPECT_TRUE(plain[i] == kBlack || plain[i] == kWhite)
        << "gray " << 17 * i << " got " << int{plain[i]};
    if (i > 0 && plain[i] != plain[i - 1]) ++changes;
    const std::array<int, 3> mix =
        doubled_mix(dithered[2 * i], dithered[2 * i + 1]);
    EXPECT_TRUE(in_family(mix, kWhite)) << "gray " << 17 * i;
    EXPECT_GE(mix[0], last_level) << "gray " << 17 * i;
    last_level = mix[0];
    half_tone = half_tone || mix[0] == 1;
  }
  EXPECT_EQ(plain.front(), kBlack);
  EXPECT_EQ(plain[ramp.size() - 1], kWhite);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(half_tone);
}

constexpr const char* kNotThreeNumbers = "not three numbers from 0 to 255";
constexpr const char* kNotPlain =
    "not a color: R G B from 0 to 255, RRGGBB or #RRGGBB";

std::string at(int line, const char* what) {
  return "sepmap: P:" + std::to_string(line) + ": " + what + "\n";
}

// Palette bytes, and the failure line or the colors they give.
struct ParseCase {
  std::string bytes;
  std::string error;  // empty: accepted
  std::vector<Rgb> colors;
};

void expect_parsed(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    std::vector<Rgb> colors;
    const base::Status status = parse_palette(c.bytes, "P", colors);
    const std::string where =
        std::to_string(c.bytes.size()) + " bytes: " + c.bytes.substr(0, 40);
    EXPECT_EQ(status.line(), c.error) << where;
    if (c.error.empty()) {
      EXPECT_EQ(colors, c.colors) << where;
    }
  }
}

// The same colors in every text format, as the tools that write them do,
// each also with a byte order mark, CR LF lines and no final line end.
TEST(SepmapPalette, EveryTextFormatReadsTheSame) {
  const std::vector<Rgb> colors = {{1, 2, 3}, {255, 128, 0}, {16, 32, 48}};
  const std::string texts[] = {
      "GIMP Palette\nName: t\nColumns: 3\n#\n  1   2   3\tone\n"
      "255 128   0\n 16  32  48\tthree\n",
      "1 2 3\n255 128 0\n# a comment\n\n16 32 48\n",
      "010203\nff8000 orange\n102030\n",
      "#010203 one\n# a comment\n#FF8000\n#1234567 a comment too\n#102030\n",
      "JASC-PAL\n0100\n3\n1 2 3\n255 128 0\n16 32 48\n",
      "; paint.net Palette File\n; a comment\nFF010203\n80FF8000\n00102030\n",
  };
  for (const std::string& text : texts) {
    for (int variant = 0; variant < 8; ++variant) {
      std::string bytes = (variant & 1) ? tests::with_crlf(text) : text;
      if (variant & 2) bytes.insert(0, "\xEF\xBB\xBF");
      if (variant & 4) bytes.pop_back();
      std::vector<Rgb> read;
      EXPECT_EQ(parse_palette(bytes, "P", read).line(), "") << bytes;
      EXPECT_EQ(read, colors) << bytes;
    }
  }
}

TEST(SepmapPalette, FormatsAndMalformedLines) {
  expect_parsed({
      {"GIMP Palette\nName: x\nColumns: 3\n# c\n\n1 2 3 first\n 4\t5 6\n",
       "",
       {{1, 2, 3}, {4, 5, 6}}},
      {"# plain\n\n255 0 7\r\n  0 128 255  \n",
       "",
       {{255, 0, 7}, {0, 128, 255}}},
      {"GIMP Palette\n#FF0000\n1 2 3\n", "", {{1, 2, 3}}},
      {"#abcdef\n#ABCDEF two words\n", "", {{171, 205, 239}, {171, 205, 239}}},
      {"1 2 3\n#FFFFFF\n", "", {{1, 2, 3}, {255, 255, 255}}},
      {"", "sepmap: P has no colors\n", {}},
      {"\xEF\xBB\xBF\r\n", "sepmap: P has no colors\n", {}},
      {"# a comment\n#12345 more\n# 123456\n#\n",
       "sepmap: P has no colors\n",
       {}},
      // Typed wrong, not comments: every later color would move up one.
      {"# a comment\n#12345\n#1234567\n",
       at(2, "#12345: not six hex digits; a comment needs a blank after #"),
       {}},
      {"#FF0000\n\t#1234567 \r\n",
       at(2, "#1234567: not six hex digits; a comment needs a blank after #"),
       {}},
      {"GIMP Palette\nName: x\n", "sepmap: P has no colors\n", {}},
      {"JASC-PAL\n0100\n0\n", "sepmap: P has no colors\n", {}},
      {"; paint.net Palette File\n", "sepmap: P has no colors\n", {}},
      {"1 2 3 name\n", at(1, kNotPlain), {}},
      {"1 2\n", at(1, kNotPlain), {}},
      {"# ok\n1 2 256\n", at(2, kNotPlain), {}},
      {"1 2 -3\n", at(1, kNotPlain), {}},
      {"1 2 3x\n", at(1, kNotPlain), {}},
      {"1,2,3\n", at(1, kNotPlain), {}},
      {"Name: x\n", at(1, kNotPlain), {}},
      {"FF00GG\n", at(1, kNotPlain), {}},
      {"12345\n", at(1, kNotPlain), {}},
      {"FF0000\nFF000000\n", at(2, kNotPlain), {}},
      {"GIMP Palette\n1 2 3\nName: late\n", at(3, kNotThreeNumbers), {}},
      {"GIMP Palette\nFF0000\n", at(2, kNotThreeNumbers), {}},
      {"\nGIMP Palette\n", at(2, kNotPlain), {}},
      {"; x\nFF0000\n", at(2, "not a color AARRGGBB"), {}},
      {"FF00FF00\n1 2 3\n", at(2, "not a color AARRGGBB"), {}},
      {"JASC-PAL\n", at(2, "not JASC-PAL version 0100"), {}},
      {"JASC-PAL\n0101\n1\n1 2 3\n", at(2, "not JASC-PAL version 0100"), {}},
      {"JASC-PAL\n0100\n257\n", at(3, "not a color count from 0 to 256"), {}},
      {"JASC-PAL\n0100\nx\n", at(3, "not a color count from 0 to 256"), {}},
      {"JASC-PAL\n0100\n2\n1 2 3\n",
       at(3, "the color count is 2 but the file lists 1"),
       {}},
      {"JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n",
       at(3, "the color count is 1 but the file lists 2"),
       {}},
      {"JASC-PAL\n0100\n1\n1 2 3 x\n", at(4, kNotThreeNumbers), {}},
  });
  std::string many;
  for (int i = 0; i < 257; ++i) many += "1 1 1\n";
  std::vector<Rgb> colors;
  EXPECT_EQ(parse_palette(many, "P", colors).line(),
            "sepmap: P:257: more than 256 colors\n");
  EXPECT_TRUE(parse_palette(many.substr(6), "P", colors).is_ok());
  EXPECT_EQ(colors.size(), 256u);
}

// 768 bytes of colors, or 772 with a big-endian count and transparent
// index after them; told from text by a byte no text holds, or by having
// no line feed.
TEST(SepmapPalette, AdobeColorTables) {
  std::string table;
  std::vector<Rgb> all;
  for (int i = 0; i < 256; ++i) {
    const Rgb color = {static_cast<std::uint8_t>(i),
                       static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 7)};
    all.push_back(color);
    table += {static_cast<char>(color.r), static_cast<char>(color.g),
              static_cast<char>(color.b)};
  }
  const std::vector<Rgb> first3(all.begin(), all.begin() + 3);
  std::string whites;  // 768 bytes of text
  for (int i = 0; i < 64; ++i) whites += "255 255 255\n";
  // Tables whose first color begins as a BMP or a PNM picture does.
  std::vector<Rgb> bm = all;
  bm[0] = {'B', 'M', 0};
  std::vector<Rgb> p5(256, {65, 65, 65});
  p5[0] = {'P', '5', 65};
  expect_parsed({
      {"BM" + table.substr(2), "", bm},
      {"P5" + std::string(766, 'A'), "", p5},
      {table, "", all},
      {table + std::string("\x00\x03\xff\xff", 4), "", first3},
      {table + std::string("\x00\x03\x00\x01", 4), "", first3},
      {table + std::string("\x01\x00\x00\x05", 4), "", all},
      {table + std::string("\x00\x00\xff\xff", 4),
       "sepmap: P has no colors\n",
       {}},
      {table + std::string("\x01\x01\xff\xff", 4),
       "sepmap: P: Adobe color table with a color count of 257, more than "
       "256\n",
       {}},
      {whites, "", std::vector<Rgb>(64, {255, 255, 255})},
      // Pastels (bytes 128 to 255) and mid-tones (printable bytes) alike.
      {std::string(768, '\xC8'), "", std::vector<Rgb>(256, {200, 200, 200})},
      {std::string(768, 'A'), "", std::vector<Rgb>(256, {65, 65, 65})},
      {std::string(767, 'A') + "\n", at(1, kNotPlain), {}},
      {table.substr(2), at(1, kNotPlain), {}},
  });
}

}  // namespace
}  // namespace mapping

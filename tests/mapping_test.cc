// sepmap's library: the plane colors it chooses for palette colors, and the
// palette texts it accepts and refuses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/status.h"
#include "mapping/nearest.h"
#include "mapping/palette.h"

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

TEST(SepmapPalette, FormatsAndMalformedLines) {
  const struct {
    std::string text;
    std::string error;  // empty: accepted
    std::vector<Rgb> colors;
  } cases[] = {
      {"GIMP Palette\nName: x\nColumns: 3\n# c\n\n1 2 3 first\n 4\t5 6\n",
       "",
       {{1, 2, 3}, {4, 5, 6}}},
      {"# plain\n\n255 0 7\r\n  0 128 255  \n",
       "",
       {{255, 0, 7}, {0, 128, 255}}},
      {"", "", {}},
      {"1 2 3 name\n", "sepmap: P:1: not three numbers from 0 to 255\n", {}},
      {"1 2\n", "sepmap: P:1: not three numbers from 0 to 255\n", {}},
      {"# ok\n1 2 256\n", "sepmap: P:2: not three numbers from 0 to 255\n", {}},
      {"1 2 -3\n", "sepmap: P:1: not three numbers from 0 to 255\n", {}},
      {"1 2 3x\n", "sepmap: P:1: not three numbers from 0 to 255\n", {}},
      {"1,2,3\n", "sepmap: P:1: not three numbers from 0 to 255\n", {}},
      {"Name: x\n", "sepmap: P:1: not three numbers from 0 to 255\n", {}},
      {"GIMP Palette\n1 2 3\nName: late\n",
       "sepmap: P:3: not three numbers from 0 to 255\n",
       {}},
      {"\nGIMP Palette\n",
       "sepmap: P:2: not three numbers from 0 to 255\n",
       {}},
  };
  for (const auto& c : cases) {
    std::vector<Rgb> colors;
    const base::Status status = parse_palette(c.text, "P", colors);
    EXPECT_EQ(status.line(), c.error) << c.text;
    if (c.error.empty()) {
      EXPECT_EQ(colors, c.colors) << c.text;
    }
  }
  std::string many;
  for (int i = 0; i < 257; ++i) many += "1 1 1\n";
  std::vector<Rgb> colors;
  EXPECT_EQ(parse_palette(many, "P", colors).line(),
            "sepmap: P:257: more than 256 colors\n");
  EXPECT_TRUE(parse_palette(many.substr(6), "P", colors).is_ok());
  EXPECT_EQ(colors.size(), 256u);
}

}  // namespace
}  // namespace mapping

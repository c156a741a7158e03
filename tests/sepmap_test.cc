// sepmap: the colors it chooses, the palettes it refuses, and the files it
// leaves when it fails.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "mapping/nearest.h"
#include "mapping/palette.h"
#include "tests/test_support.h"

namespace sep::test {
namespace {

namespace fs = std::filesystem;
using sepmap::Rgb;

constexpr const char* kUsage = "usage: sepmap [-d DIR] PALETTE\n";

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
  const auto plain = sepmap::plain_colormap(colors);
  const auto dithered = sepmap::dithered_colormap(colors);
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
  const auto dithered = sepmap::dithered_colormap(colors);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const std::uint8_t first = dithered[2 * i], second = dithered[2 * i + 1];
    EXPECT_LE(first, second) << i;
    EXPECT_EQ(doubled_mix(first, second), mixes[i]) << "color " << i;
  }
  // Black with white, blue with yellow, red with cyan and green with
  // magenta all give the same gray: the lowest pair wins, every time.
  const auto gray = sepmap::dithered_colormap({{188, 188, 188}});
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
    const Status status = sepmap::parse_palette(c.text, "P", colors);
    EXPECT_EQ(status.line(), c.error) << c.text;
    if (c.error.empty()) {
      EXPECT_EQ(colors, c.colors) << c.text;
    }
  }
  std::string many;
  for (int i = 0; i < 257; ++i) many += "1 1 1\n";
  std::vector<Rgb> colors;
  EXPECT_EQ(sepmap::parse_palette(many, "P", colors).line(),
            "sepmap: P:257: more than 256 colors\n");
  EXPECT_TRUE(sepmap::parse_palette(many.substr(6), "P", colors).is_ok());
  EXPECT_EQ(colors.size(), 256u);
}

class SepmapProgram : public ::testing::Test {
 protected:
  RunResult sepmap(const std::vector<std::string>& arguments,
                   const RunOptions& options = {}) {
    return run_program(kSepmap, arguments, dir_.path(), options);
  }
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) names.push_back(name);
    }
    return names;
  }
  TempDir dir_;
};

TEST_F(SepmapProgram, WritesBothColormaps) {
  write_file(dir_ / "pal", {'0', ' ', '0', ' ', '2', '5', '5', '\n'});
  fs::create_directory(dir_ / "out");
  const RunResult run = sepmap({"-d", "out", "pal"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "sepmap: warning: pal has only 1 colors; indices 1 to 255 get "
            "code 0\n");
  Bytes plain(256), dithered(512);
  plain[0] = 1;
  dithered[0] = dithered[1] = 1;
  EXPECT_EQ(read_file(dir_ / "out" / "COLORMAP"), plain);
  EXPECT_EQ(read_file(dir_ / "out" / "BIGCOLOR"), dithered);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SepmapProgram, ErrorsAndUsage) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += "9 9 9\n";
  write_file(dir_ / "many", Bytes(many.begin(), many.end()));
  write_file(dir_ / "bad", {'G', 'I', 'M', 'P', '\n'});
  write_file(dir_ / "good", {'1', ' ', '2', ' ', '3', '\n'});
  fs::create_directory(dir_ / "folder");
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  } cases[] = {
      {{"missing"}, 1, "sepmap: can't read missing\n"},
      {{"folder"}, 1, "sepmap: can't read folder\n"},
      {{"bad"}, 1, "sepmap: bad:1: not three numbers from 0 to 255\n"},
      {{"many"}, 1, "sepmap: many:257: more than 256 colors\n"},
      {{"-dnowhere", "many"}, 1, "sepmap: many:257: more than 256 colors\n"},
      {{"-dgood", "good"},
       1,
       "sepmap: warning: good has only 1 colors; indices 1 to 255 get code "
       "0\nsepmap: can't write good/BIGCOLOR\n"},
      {{}, 2, std::string("sepmap: no palette given\n") + kUsage},
      {{"good", "bad"},
       2,
       std::string("sepmap: more than one palette given\n") + kUsage},
  };
  for (const auto& c : cases) {
    const RunResult run = sepmap(c.arguments);
    const std::string where = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, c.status) << where;
    EXPECT_EQ(run.err, c.err) << where;
    EXPECT_EQ(run.out, "") << where;
  }
  EXPECT_FALSE(fs::exists(dir_ / "COLORMAP")) << "wrote despite an error";
  EXPECT_TRUE(leftovers().empty());

  const RunResult help = sepmap({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, kUsage);
  const RunResult unknown = sepmap({"-x", "good"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.ends_with(kUsage));
}

// The old colormaps survive a failure at any point of writing the new ones.
TEST_F(SepmapProgram, ExistingColormapsStayIntactWhenWritingFails) {
  write_file(dir_ / "pal", {'2', '5', '5', ' ', '0', ' ', '0', '\n'});
  const Bytes old_plain(256, 0x55), old_dithered(512, 0x66);
  write_file(dir_ / "COLORMAP", old_plain);

  // BIGCOLOR cannot be replaced: a folder that is not empty.
  fs::create_directories(dir_ / "BIGCOLOR" / "inside");
  const RunResult blocked = sepmap({"pal"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(blocked.err.ends_with("sepmap: can't write ./BIGCOLOR\n"))
      << blocked.err;
  EXPECT_EQ(read_file(dir_ / "COLORMAP"), old_plain);
  EXPECT_TRUE(leftovers().empty());
  fs::remove_all(dir_ / "BIGCOLOR");
  write_file(dir_ / "BIGCOLOR", old_dithered);

  std::size_t failures = 0;
  for (long n = 1;; ++n) {
    const TempDir report;
    RunOptions options;
    options.environment = fault_environment(n, "enospc", report / "report");
    const RunResult run = sepmap({"pal"}, options);
    const FaultReport fault = read_fault_report(report / "report");
    ASSERT_GT(fault.calls, 0) << "no report";
    if (fault.calls < n) break;
    const std::string where =
        "call " + std::to_string(n) + ": " + fault.call + " " + fault.file;
    EXPECT_TRUE(leftovers().empty()) << where;
    if (run.status == 0) {
      EXPECT_EQ(fault.call, "close") << where;  // of the palette
      write_file(dir_ / "COLORMAP", old_plain);
      write_file(dir_ / "BIGCOLOR", old_dithered);
      continue;
    }
    ++failures;
    EXPECT_EQ(run.status, 1) << where;
    EXPECT_EQ(read_file(dir_ / "COLORMAP"), old_plain) << where;
    EXPECT_EQ(read_file(dir_ / "BIGCOLOR"), old_dithered) << where;
  }
  EXPECT_GT(failures, 4u);
}

TEST(SepmapSample, MakesTheCommittedColormapsFromThePalette) {
  TempDir dir;
  const fs::path examples = EXAMPLES_DIR;
  const RunResult run = run_program(
      kSepmap, {"-d", dir.path().string(), (examples / "FRACTAL.gpl").string()},
      dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir / "COLORMAP"), read_file(examples / "COLORMAP"));
  EXPECT_EQ(read_file(dir / "BIGCOLOR"), read_file(examples / "BIGCOLOR"));
}

}  // namespace
}  // namespace sep::test

// Writes the seed corpus of the picture decoders' fuzz target into a
// folder: small valid pictures of several PNG and PNM kinds, from which
// the fuzzer's mutations start.
//
//   picture_seeds DIR
#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/png_encoder.h"

namespace {

void write(const std::string& path, const tests::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

tests::Bytes png_seed(const tests::PngKind& kind, bool transparency) {
  tests::PngPicture picture;
  picture.kind = kind;
  picture.width = 5;
  picture.height = 3;
  const int channels = tests::channels_of(kind.color_type);
  const unsigned most = kind.color_type == PNG_COLOR_TYPE_PALETTE
                            ? 1
                            : (1u << kind.bit_depth) - 1;
  for (unsigned i = 0; i < 5 * 3 * unsigned(channels); ++i) {
    picture.samples.push_back(static_cast<std::uint16_t>(i * 37 % (most + 1)));
  }
  if (kind.color_type == PNG_COLOR_TYPE_PALETTE) {
    picture.palette = {255, 0, 0, 0, 0, 255};
    if (transparency) picture.palette_alpha = {128};
  } else if (transparency) {
    picture.transparent = std::vector<std::uint16_t>(
        picture.samples.begin(),
        picture.samples.begin() + (channels >= 3 ? 3 : 1));
  }
  return tests::encode_png(picture);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: picture_seeds DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const struct {
    const char* name;
    tests::PngKind kind;
    bool transparency;
  } pngs[] = {
      {"palette1.png", {PNG_COLOR_TYPE_PALETTE, 1}, true},
      {"palette8i.png", {PNG_COLOR_TYPE_PALETTE, 8, true}, false},
      {"gray2.png", {PNG_COLOR_TYPE_GRAY, 2}, true},
      {"gray16i.png", {PNG_COLOR_TYPE_GRAY, 16, true}, false},
      {"grayalpha8.png", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, false},
      {"rgb16.png", {PNG_COLOR_TYPE_RGB, 16}, true},
      {"rgba8i.png", {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}, false},
  };
  for (const auto& seed : pngs) {
    write(dir + "/" + seed.name, png_seed(seed.kind, seed.transparency));
  }
  const struct {
    const char* name;
    std::string text;
  } pnms[] = {
      {"plain.pbm", "P1\n# c\n3 2\n010\n1 1 0\n"},
      {"plain.pgm", "P2 2 2 1000\n0 999\n1000 7\n"},
      {"plain.ppm", "P3\n1 2\n255\n1 2 3 4 5 6\n"},
      {"raw.pbm", std::string("P4\n9 1\n\xA5\x80", 10)},
      {"raw.pgm", std::string("P5\n2 1\n65535\n\x01\x02\xFF\xFF", 17)},
      {"raw.ppm", std::string("P6\n1 1\n255\n\x10\x20\x30", 14)},
  };
  for (const auto& seed : pnms) {
    write(dir + "/" + seed.name,
          tests::Bytes(seed.text.begin(), seed.text.end()));
  }
  return 0;
}

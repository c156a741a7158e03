// Encodes PNG files for the tests with libpng: any color type, bit depth,
// interlacing, palette and tRNS chunk, so that each kind sepindex reads is
// made in the test that reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tests {

using Bytes = std::vector<std::uint8_t>;

struct PngKind {
  int color_type;  // PNG_COLOR_TYPE_...
  int bit_depth;
  bool interlaced = false;
};

struct PngPicture {
  PngKind kind;
  std::uint32_t width = 0, height = 0;
  // Per pixel, one sample per channel (an index for a palette picture), at
  // the kind's bit depth, rows top to bottom.
  std::vector<std::uint16_t> samples;
  std::vector<std::uint8_t> palette;        // RGB triples
  std::vector<std::uint8_t> palette_alpha;  // a tRNS chunk for a palette
  // A tRNS chunk for gray (one sample) or RGB (three) pictures.
  std::optional<std::vector<std::uint16_t>> transparent;
};

// What the file says of its colors.
struct PngColors {
  Bytes icc;  // an iCCP chunk's profile
  // The iCCP chunk written by hand, not through libpng, which checks the
  // profile and drops one it finds wrong.
  bool unchecked_icc = false;
  bool srgb_chunk = false;
};

// Channels of a color type: 1 (gray, palette), 2 (gray and alpha), 3 or 4.
int channels_of(int color_type);

Bytes encode_png(const PngPicture& picture, const PngColors& colors = {});

}  // namespace tests

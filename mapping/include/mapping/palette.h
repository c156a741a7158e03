// A palette: the RGB colors of color indices 0, 1, 2, ... as the program
// that drew a picture used them. The file's format is told by its content,
// not its name: a GIMP palette, JASC-PAL, Paint.NET's AARRGGBB lines, plain
// text of "R G B" triples and hex colors, or an Adobe color table (.act).
// Text may start with a UTF-8 byte order mark and end its lines in LF or
// CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgb.h"
#include "base/status.h"

namespace mapping {

using base::Rgb;

inline constexpr std::size_t kMaxColors = 256;

// A palette file's colors, and whether sepindex wrote it: such a palette
// has a color for every index of its picture.
struct Palette {
  std::vector<Rgb> colors;
  bool from_sepindex = false;
};

// Whether `palette` is the one sepindex -e writes, the eight ideal plane
// colors in code order: they name the codes rather than colors to show, so
// on any device each index keeps its own code.
bool names_the_codes(const Palette& palette);

// Reads the palette file `name`, "-" being standard input. A failure names
// the file ("standard input" for "-"), and the line where the line is at
// fault.
base::Status read_palette(const std::string& name, Palette& palette);

// Parses the bytes of a palette file; `name` is only for messages. A
// palette without colors is refused: it would make colormaps of code 0.
// So is a picture, which sepindex, not sepmap, reads.
base::Status parse_palette(std::string_view bytes, const std::string& name,
                           std::vector<Rgb>& colors);

}  // namespace mapping

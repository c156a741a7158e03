// A palette: the RGB colors of color indices 0, 1, 2, ... as the program
// that drew a picture used them, read from a GIMP palette file or from
// plain text with one "R G B" triple a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

namespace mapping {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline constexpr std::size_t kMaxColors = 256;

// Reads the palette file `name`. A failure names the file, and the line
// where the line is at fault.
base::Status read_palette(const std::string& name, std::vector<Rgb>& colors);

// Parses palette text; `name` is only for messages.
base::Status parse_palette(const std::string& text, const std::string& name,
                           std::vector<Rgb>& colors);

}  // namespace mapping

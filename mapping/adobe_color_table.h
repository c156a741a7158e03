// Adobe's color table (.act): 256 colors of three bytes (red, green, blue),
// 768 bytes; or 772 bytes, the last four a big-endian 16-bit count of the
// colors in use, then a big-endian 16-bit transparent index (0xFFFF: none).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "mapping/palette.h"

namespace mapping {

// A file of 768 or 772 bytes holding a byte that no text holds (a control
// character other than tab, line feed and carriage return), or no line
// feed at all: no palette text is one line of 768 bytes, while a table of
// light or mid-tone colors may hold no control byte. A 772-byte table
// always holds one: the high byte of its count is 0 or 1.
bool is_adobe_color_table(std::string_view bytes);

// The colors in use, whatever their number. The transparent index is not
// used: that color is mapped like any other.
base::Status parse_adobe_color_table(std::string_view bytes,
                                     const std::string& name,
                                     std::vector<Rgb>& colors);

}  // namespace mapping

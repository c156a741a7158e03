// The palettes that are text, told apart by their first lines:
// - GIMP: the first line "GIMP Palette", optional "Name:" and "Columns:"
//   lines before the first color, then "R G B" and an optional name a line;
//   as in GIMP, every line starting with # is a comment.
// - JASC-PAL: the lines "JASC-PAL", "0100", the number of colors, then
//   exactly that many "R G B" lines.
// - Paint.NET: the first line that is not blank starts with ; or is eight
//   hex digits AARRGGBB; lines starting with ; are comments, alpha is
//   ignored.
// - Plain text, anything else: one color a line, either "R G B" or a hex
//   color RRGGBB or #RRGGBB with an optional name after it; a line that
//   starts with # is a comment unless it is a hex color or # and nothing
//   but hex digits, a color typed wrong, which is refused.
// Blank lines are skipped in every format, and blanks (and a carriage
// return) around a line do not count.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "mapping/palette.h"

namespace mapping {

// `text` without its byte order mark; `name` is only for messages.
base::Status parse_text_palette(std::string_view text, const std::string& name,
                                std::vector<Rgb>& colors);

}  // namespace mapping

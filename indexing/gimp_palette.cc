/*
 * Writes a palette as text: the shared header, a column count, then one line per color in index
 * order.
 */
#include "gimp_palette.h"

#include <cstdio>

#include "base/sepindex_palette.h"

namespace indexing {

std::string gimp_palette(const std::vector<Rgb>& colors) {
  std::string text(base::kSepindexPaletteHeader);
  text += "Columns: 16\n#\n";
  for (std::size_t i = 0; i < colors.size(); ++i) {
    // The longest line, with a 20-digit index, takes 40 bytes including its terminator.
    char line[48];
    std::snprintf(line, sizeof line, "%3u %3u %3u\tindex %zu\n",
                  unsigned{colors[i].r}, unsigned{colors[i].g},
                  unsigned{colors[i].b}, i);
    text += line;
  }
  return text;
}

}  // namespace indexing

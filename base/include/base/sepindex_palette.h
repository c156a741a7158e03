// The first lines of every palette sepindex writes: sepindex writes them,
// and sepmap knows such a palette by them (and so keeps quiet about its
// few colors, which are the ones sepindex chose).
#pragma once

#include <string_view>

namespace base {

inline constexpr std::string_view kSepindexPaletteHeader =
    "GIMP Palette\nName: FRACTAL\n";

}  // namespace base

// The files the converters read when no switch names others, which sepmap
// and sepindex make: one set of names for the programs at both ends.
#pragma once

namespace base {

inline constexpr const char* kPlainColormapFile = "COLORMAP";     // sepplain
inline constexpr const char* kDitheredColormapFile = "BIGCOLOR";  // sepdither
inline constexpr const char* kPictureFile = "FRACTAL.DAT";

}  // namespace base

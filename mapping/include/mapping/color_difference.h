// The color difference sepmap chooses plane colors by: CIELAB ΔE*ab (CIE
// 1976), the Euclidean distance in CIE L*a*b* with the D65 white of sRGB.
//
// Of the differences measured on grays, saturated colors, the web-safe
// colors and gradients (bench/README.md, Color differences), it is the one that keeps grays
// gray, saturated colors in their family, every colored web-safe color off
// other hues and the mixes of muted colors colored, when the candidates are
// the eight far-apart plane colors and their mixes. OKLab, CIEDE2000 and CAM16-UCS, made for small
// differences, send mid grays to blue or red; CIE94 and HyAB send sky
// blues to magenta; distance in linear RGB turns a green black, and in
// sRGB it turns the mixes of muted colors gray.
#pragma once

#include "base/cielab.h"
#include "mapping/palette.h"

namespace mapping {

// Light as the display emits it, 0 to 1 a channel: checkerboard mixes are
// averages here.
struct LinearRgb {
  double r, g, b;
};

// Undoes the sRGB transfer curve of an 8-bit color, rounded to float as
// sepindex's table is (base/cielab.h says why).
LinearRgb linear_light(const Rgb& color);

// White (1, 1, 1) is L* 100 with a* = b* = 0, and every gray is neutral.
base::Lab cielab(const LinearRgb& color);

double delta_e(const base::Lab& x, const base::Lab& y);

}  // namespace mapping

// The color spaces of the tests' embedded profiles, made and measured with
// Little CMS: RGB profiles of wide gamuts (and one whose red and green are
// swapped), sRGB pixels converted into them, and the CIELAB difference of
// two sRGB pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace tests {

using Bytes = std::vector<std::uint8_t>;

enum class Space { kAdobeRgb, kProPhoto, kDisplayP3, kSwappedRedGreen };
inline constexpr Space kSpaces[] = {Space::kAdobeRgb, Space::kProPhoto,
                                    Space::kDisplayP3,
                                    Space::kSwappedRedGreen};
const char* name_of(Space space);

// The ICC profile of `space`, as a file embeds it.
Bytes profile_of(Space space);

// A gray profile of linear light: a sample's value is its light.
Bytes linear_gray_profile();

// A CMYK profile whose inks are those of a JPEG's CMYK read without one
// (each ink takes its part of the light, black from all three), but for
// cyan's and magenta's parts, swapped: cyan takes green, magenta red.
Bytes swapped_inks_profile();

// 8-bit sRGB pixels (three samples each) in `space`, each sample of 8 or
// 16 bits.
std::vector<std::uint16_t> to_space(const Bytes& srgb, Space space,
                                    bool sixteen_bits);

// The mean and largest CIE76 difference of two sRGB pictures of the same
// size.
struct Differences {
  double mean = 0, largest = 0;
};
Differences delta_e(const Bytes& a, const Bytes& b);

}  // namespace tests

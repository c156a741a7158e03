// Which of the two codes of a dithered colormap record a pixel uses.
//
// The phase follows the pixel's count in the picture, starting at 1 for the
// first pixel: it alternates from pixel to pixel and flips again every 512
// pixels, so rows of 512 pixels form a checkerboard (with column 511
// repeating the phase of column 510). Only bits 0 and 9 of the count
// matter, so the pattern repeats every 1024 pixels. sepindex names the row
// of 512 when a picture's rows are of another width.
#pragma once

#include <cstdint>

namespace base {

using DitherPhase = unsigned;  // 0 or 1

inline constexpr std::uint64_t kDitherRow = 512;
inline constexpr std::uint64_t kDitherPeriod = 2 * kDitherRow;

constexpr DitherPhase dither_phase(std::uint64_t count) {
  return static_cast<DitherPhase>((count & 1) ^ ((count >> 9) & 1));
}

// How many pixels, from the one after the first `pixels_before` on, have
// counts in the same row of 512 (the same bit 9): along them the phase
// simply alternates.
constexpr std::uint64_t pixels_left_in_row(std::uint64_t pixels_before) {
  return kDitherRow - (pixels_before + 1) % kDitherRow;
}

}  // namespace base

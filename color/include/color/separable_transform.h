// A color transform of 8-bit RGB that works channel by channel, as a
// matrix-and-curves profile's does: each channel's value gives its part of
// the three output channels' linear light (its curve, then its column of
// the matrix), the parts of a pixel's three values add in one 64-bit sum,
// and each output channel's field of the sum indexes a table of encoded
// values, clipped to the gamut. Made by the color converter
// (color_profile.h); the scaler reads it too, to take a file's rows
// without encoding them first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace indexing {

struct SeparableTransform {
  static constexpr int kSteps = 1 << 14;  // of linear light, 0 to 1

  // Each part is stored plus kBias in a field of kFieldBits, the three
  // output channels' fields side by side in 64 bits, so that one addition
  // adds all three: three parts of less than kMostPart plus kBias each
  // cannot carry into the next field.
  static constexpr int kFieldBits = 21;
  static constexpr std::uint64_t kFieldMask = (1u << kFieldBits) - 1;
  // Parts from -2 to 8 times white's light: the columns of wide gamuts'
  // matrices are well within.
  static constexpr std::int32_t kBias = 2 * kSteps;
  static constexpr std::int32_t kMostPart = 8 * kSteps;
  static constexpr std::size_t kSums = 3 * std::size_t{kMostPart + kBias};
  static_assert(kSums < (1 << kFieldBits));
  // The fields of black and of white: `encoded` is 0 at and below the
  // one, 255 at and past the other.
  static constexpr std::size_t kBlack = 3 * std::size_t{kBias};
  static constexpr std::size_t kWhite = kBlack + kSteps;

  // The three parts of the pixel at `rgb`, added.
  std::uint64_t sum(const std::uint8_t* rgb) const {
    return parts[rgb[0]] + parts[256 + rgb[1]] + parts[512 + rgb[2]];
  }
  // Output channel k's field of a sum.
  static std::size_t field(std::uint64_t sum, int k) {
    return (sum >> (kFieldBits * k)) & kFieldMask;
  }

  std::array<std::uint64_t, 3 * 256> parts{};  // [channel][value]
  std::vector<std::uint8_t> encoded;           // kSums of them, by field
};

}  // namespace indexing

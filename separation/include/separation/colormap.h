// The colormap of a run: for each of the 256 color indices, one ColorCode
// (plain) or two, used at dither phases 0 and 1 (dithered).
//
// The table is kept in the file's own layout, so loading is a single read
// into it; every record the file does not supply stays code 0.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/color_code.h"
#include "base/dither_phase.h"
#include "separation/variant.h"

namespace base {
class File;
}

namespace separation {

class Colormap {
 public:
  static constexpr std::size_t kRecords = 256;

  explicit Colormap(Variant variant) : variant_(variant) {}

  Variant variant() const { return variant_; }
  std::size_t record_size() const { return variant_ == Variant::plain ? 1 : 2; }

  // The file's bytes: record i at offset i * record_size(), phase 0 first.
  std::span<std::uint8_t> bytes() {
    return std::span(bytes_).first(kRecords * record_size());
  }

  // The code of a pixel of color `index`; plain colormaps ignore the phase.
  base::ColorCode lookup(std::uint8_t index, base::DitherPhase phase) const {
    assert(phase <= 1);
    return variant_ == Variant::plain ? bytes_[index]
                                      : bytes_[2 * std::size_t{index} + phase];
  }

 private:
  Variant variant_;
  std::array<std::uint8_t, 2 * kRecords> bytes_{};
};

struct ColormapLoad {
  bool read_failed;
  std::size_t records;  // complete records read, 0 to 256
};

// Reads records from `file` until 256 are complete or the file ends. A
// record cut off by the end of the file keeps the bytes that were read.
ColormapLoad load_colormap(base::File& file, Colormap& colormap);

}  // namespace separation

// A picture's RGB bytes built pixel by pixel in the unit tests.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace tests {

// Three bytes a pixel. (push_back: GCC 12 warns, wrongly, of an overflow
// in inserting a list of bytes.)
inline void append(std::vector<std::uint8_t>& rgb, base::Rgb c) {
  rgb.push_back(c.r);
  rgb.push_back(c.g);
  rgb.push_back(c.b);
}

}  // namespace tests

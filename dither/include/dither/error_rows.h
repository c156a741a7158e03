// The error a diffusion carries along its serpentine path (rows
// alternately left to right and right to left), spread by Sierra's
// two-row filter (Sierra-2-4A): of each pixel's error, half goes to the
// pixel ahead, a quarter to the one below and a quarter to the one below
// behind. Halves and quarters are exact in floating point.
//
// The share ahead of a row's last pixel goes on to the next row's first,
// the one below it, as the path goes; a share below behind the first
// pixel leaves the picture, as into a picture going on beyond its edge.
//
// Promises: waiting(x) is all the error that has reached pixel x of the
// current row; none is lost but what leaves by the edge.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace indexing {

// Light in each primary, linear, 0 to 1 within the gamut.
struct Linear {
  float r, g, b;
};

inline Linear operator+(const Linear& x, const Linear& y) {
  return {x.r + y.r, x.g + y.g, x.b + y.b};
}

inline Linear operator-(const Linear& x, const Linear& y) {
  return {x.r - y.r, x.g - y.g, x.b - y.b};
}

class ErrorRows {
 public:
  // `seed`: the error waiting for the first row, one a pixel.
  explicit ErrorRows(std::vector<Linear> seed)
      : this_row_(std::move(seed)), next_row_(this_row_.size()) {}

  // What pixel x of the current row gets from the row above and from the
  // pixel before it on the path.
  Linear waiting(std::size_t x) const {
    assert(x < this_row_.size());
    return this_row_[x] + carry_;
  }

  // Pixel x's own error, once it is chosen; `first` when it is the first
  // pixel of its row on the path.
  void pass_on(const Linear& error, std::size_t x, bool first,
               bool left_to_right) {
    assert(x < this_row_.size());
    const Linear quarter = scaled(error, 0.25f);
    carry_ = scaled(error, 0.5f);
    next_row_[x] = next_row_[x] + quarter;
    if (!first) {
      const std::size_t behind = left_to_right ? x - 1 : x + 1;
      next_row_[behind] = next_row_[behind] + quarter;
    }
  }

  // On to the next row, when every pixel of this one has passed its error
  // on.
  void next_row() {
    std::swap(this_row_, next_row_);
    std::fill(next_row_.begin(), next_row_.end(), Linear{0, 0, 0});
  }

 private:
  static Linear scaled(const Linear& x, float power_of_two) {
    return {x.r * power_of_two, x.g * power_of_two, x.b * power_of_two};
  }

  std::vector<Linear> this_row_, next_row_;
  Linear carry_{0, 0, 0};
};

}  // namespace indexing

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

// Light as four lanes, r g b and a fourth that stays 0, for the
// diffusion's inner loop: one instruction where Linear takes three, the
// same arithmetic lane by lane.
using Lanes = float __attribute__((vector_size(16)));

inline Lanes lanes(const Linear& x) { return Lanes{x.r, x.g, x.b, 0}; }
inline Linear linear(const Lanes& x) { return {x[0], x[1], x[2]}; }

class ErrorRows {
 public:
  // `seed`: the error waiting for the first row, one a pixel.
  explicit ErrorRows(const std::vector<Linear>& seed)
      : this_row_(seed.size()), next_row_(seed.size(), Lanes{0, 0, 0, 0}) {
    for (std::size_t x = 0; x < seed.size(); ++x) this_row_[x] = lanes(seed[x]);
  }

  // What pixel x of the current row gets from the row above and from the
  // pixel before it on the path.
  Linear waiting(std::size_t x) const {
    assert(x < this_row_.size());
    return linear(this_row_[x] + carry_);
  }

  // Pixel x's own error, once it is chosen; `first` when it is the first
  // pixel of its row on the path.
  void pass_on(const Linear& error, std::size_t x, bool first,
               bool left_to_right) {
    assert(x < this_row_.size());
    const Lanes e = lanes(error);
    const Lanes quarter = e * 0.25f;
    carry_ = e * 0.5f;
    next_row_[x] = next_row_[x] + quarter;
    if (!first) {
      const std::size_t behind = left_to_right ? x - 1 : x + 1;
      next_row_[behind] = next_row_[behind] + quarter;
    }
  }

  // A whole row, each pixel on the path in turn as waiting() and
  // pass_on() would have it, with the error kept at hand rather than in
  // the rows: `quick(x, waiting(x), error, half)` sets pixel x's own error
  // and half of it (which it may have at hand before the error) and gives
  // true, or gives false where only `slow(x, waiting(x))`, which returns
  // the error, can tell. The slow calls are made outside the inner loop,
  // which then calls no function and keeps the error in registers rather
  // than saving them around a call at every pixel. Then on to the next
  // row.
  template <typename Quick, typename Slow>
  void run_row(bool left_to_right, const Quick& quick, const Slow& slow) {
    const std::size_t width = this_row_.size();
    const Lanes* above = this_row_.data();
    Lanes* below = next_row_.data();
    Lanes carry = carry_;
    Lanes behind_quarter = {0, 0, 0, 0};
    const auto spread = [&](std::size_t n, std::size_t x, const Lanes& e) {
      const Lanes quarter = e * 0.25f;
      // Below was zero, and below behind had the pixel behind's quarter
      // (a zero's sign aside, as a sum).
      below[x] = quarter;
      if (n != 0)
        below[left_to_right ? x - 1 : x + 1] = behind_quarter + quarter;
      behind_quarter = quarter;
    };
    for (std::size_t n = 0; n < width; ++n) {
      for (; n < width; ++n) {
        const std::size_t x = left_to_right ? n : width - 1 - n;
        Lanes e, half;
        if (!quick(x, above[x] + carry, e, half)) break;
        carry = half;
        spread(n, x, e);
      }
      if (n == width) break;
      const std::size_t x = left_to_right ? n : width - 1 - n;
      const Lanes e = slow(x, above[x] + carry);
      carry = e * 0.5f;
      spread(n, x, e);
    }
    carry_ = carry;
    next_row();
  }

  // On to the next row, when every pixel of this one has passed its error
  // on.
  void next_row() {
    std::swap(this_row_, next_row_);
    std::fill(next_row_.begin(), next_row_.end(), Lanes{0, 0, 0, 0});
  }

 private:
  std::vector<Lanes> this_row_, next_row_;
  Lanes carry_{0, 0, 0, 0};
};

}  // namespace indexing

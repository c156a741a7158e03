#include "base/cielab.h"

#include <cstring>

namespace base {

// Through t^(-1/3), refined by Newton's method from a bit-level first
// guess: multiplications only, unlike cbrt, and exact to far better than
// float.
double cube_root(double t) {
  std::uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  bits = 0x553EF0FF289DD796ull - bits / 3;
  double y;
  std::memcpy(&y, &bits, sizeof y);
  for (int i = 0; i < 3; ++i) y = y * (4 - t * y * y * y) * (1.0 / 3);
  return t * y * y;
}

}  // namespace base

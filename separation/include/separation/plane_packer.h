// The per-pixel work of a run: turns a run of picture bytes into the bytes
// of the three planes.
//
// It promises exactly the planes of a pixel-by-pixel lookup: pixel i of the
// run goes to bit 7 - i % 8 of byte i / 8 of each plane whose bit is set in
// the pixel's code, and the bits of missing pixels in a last partial byte
// are 0. The run may start anywhere in the picture; only the dither phase
// depends on where.
//
// Every kernel (kernel.h) gives the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/planes.h"
#include "separation/colormap.h"
#include "separation/kernel.h"

namespace separation {

// Where pack() puts its output, one span a plane, filled by name.
struct PlaneBytes {
  std::span<std::uint8_t> red;
  std::span<std::uint8_t> green;
  std::span<std::uint8_t> blue;

  std::span<std::uint8_t> of(base::Plane plane) const {
    switch (plane) {
      case base::Plane::red:
        return red;
      case base::Plane::green:
        return green;
      case base::Plane::blue:
        return blue;
    }
    return {};
  }
  // The same planes from byte `offset` on.
  PlaneBytes from(std::size_t offset) const;
};

struct KernelTables;

class PlanePacker {
 public:
  // `kernel` must be available.
  PlanePacker(const Colormap& colormap, Kernel kernel);
  ~PlanePacker();

  // `pixels_before` is how many pixels of the picture precede `pixels`;
  // each plane of `out` must hold at least (pixels.size() + 7) / 8 bytes.
  void pack(std::uint64_t pixels_before, std::span<const std::uint8_t> pixels,
            PlaneBytes out) const;

 private:
  Kernel kernel_;
  std::unique_ptr<const KernelTables> tables_;
};

}  // namespace separation

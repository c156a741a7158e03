// The per-pixel work of a run: turns a run of picture bytes into the bytes
// of the three planes.
//
// It promises exactly the planes of a pixel-by-pixel lookup: pixel i of the
// run goes to bit 7 - i % 8 of byte i / 8 of each plane whose bit is set in
// the pixel's code, and the bits of missing pixels in a last partial byte
// are 0. The run may start anywhere in the picture; only the dither phase
// depends on where.
//
// Kernels that give the same bytes: a portable scalar one, and an AVX2 one
// that runs only where the processor has it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/planes.h"
#include "separation/colormap.h"

namespace separation {

// Where pack() puts its output, one span a plane, filled by name.
struct PlaneBytes {
  std::span<std::uint8_t> red;
  std::span<std::uint8_t> green;
  std::span<std::uint8_t> blue;

  std::span<std::uint8_t> of(base::Plane plane) const;
  // The same planes from byte `offset` on.
  PlaneBytes from(std::size_t offset) const;
};

enum class Kernel { scalar, avx2 };

// Whether this build and this processor can run `kernel`.
bool kernel_available(Kernel kernel);
// The fastest kernel available.
Kernel best_kernel();

struct KernelTables;

class PlanePacker {
 public:
  explicit PlanePacker(const Colormap& colormap, Kernel kernel = best_kernel());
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

// The diffusion of a picture whose rows come one at a time, top to bottom,
// as a decoder hands them: the same indices as diffuse_onto_planes of the
// whole picture, without the whole picture. Only the first rows, which the
// diffusion's lead-in reads mirrored before it diffuses the first, are
// kept until they are all there (193, or a line's every row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dither/plane_device.h"
#include "picture/picture.h"

namespace indexing {

class Diffuser;

class RowDiffusion {
 public:
  // `indices` (width x height, the codes) and `device` outlive this.
  RowDiffusion(std::size_t width, std::size_t height,
               const PlaneDevice& device, std::uint8_t* indices);
  ~RowDiffusion();
  RowDiffusion(const RowDiffusion&) = delete;
  RowDiffusion& operator=(const RowDiffusion&) = delete;

  // The next row, 3 x width bytes of sRGB. Once the last is given, every
  // index is written.
  void add_row(const std::uint8_t* rgb);

 private:
  std::size_t width_, height_;
  const PlaneDevice& device_;
  std::uint8_t* indices_;
  std::size_t rows_ = 0;
  std::unique_ptr<Diffuser> diffuser_;
  std::size_t lead_ = 0;                 // the first rows kept
  std::vector<std::uint8_t> first_rows_;
  std::vector<float> linear_;
  Picture line_;  // a picture one pixel wide or high, whole
};

}  // namespace indexing

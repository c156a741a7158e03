// Encoders for sepview's picture: binary PPM (P6), and PNG where this build
// has libpng. Each takes the picture one row of RGB bytes at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/status.h"
#include "output.h"

namespace view {

class ImageWriter {
 public:
  virtual ~ImageWriter() = default;
  virtual base::Status begin(std::uint32_t width, std::uint32_t height) = 0;
  virtual base::Status write_row(std::span<const std::uint8_t> rgb) = 0;
  // Ends the picture and finishes the output.
  virtual base::Status finish() = 0;
};

std::unique_ptr<ImageWriter> make_ppm_writer(Output& output);
// Null when this build has no PNG support.
std::unique_ptr<ImageWriter> make_png_writer(Output& output);

}  // namespace view

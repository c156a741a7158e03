// Encoders for sepview's picture: binary PPM (P6), and PNG where this build
// has libpng. Each takes the picture one row of RGB bytes at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "separation/status.h"
#include "view/output.h"

namespace sepview {

class ImageWriter {
 public:
  virtual ~ImageWriter() = default;
  virtual sep::Status begin(std::uint32_t width, std::uint32_t height) = 0;
  virtual sep::Status write_row(std::span<const std::uint8_t> rgb) = 0;
  // Ends the picture and finishes the output.
  virtual sep::Status finish() = 0;
};

std::unique_ptr<ImageWriter> make_ppm_writer(Output& output);
// Null when this build has no PNG support.
std::unique_ptr<ImageWriter> make_png_writer(Output& output);

}  // namespace sepview

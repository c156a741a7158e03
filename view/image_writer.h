// Encoders for sepview's picture: binary PPM (P6), and PNG where this build
// has libpng. Each takes the picture one row of color codes at a time
// (view/code_row.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/status.h"
#include "view/output.h"

namespace view {

class ImageWriter {
 public:
  virtual ~ImageWriter() = default;
  virtual base::Status begin(std::uint32_t width, std::uint32_t height) = 0;
  // `codes`: code_row_bytes(width) bytes.
  virtual base::Status write_row(std::span<const std::uint8_t> codes) = 0;
  // Ends the picture and finishes the output.
  virtual base::Status finish() = 0;
};

std::unique_ptr<ImageWriter> make_ppm_writer(Output& output);
// Null when this build has no PNG support.
std::unique_ptr<ImageWriter> make_png_writer(Output& output);

}  // namespace view

// Encoders for sepview's picture: binary PPM (P6), and PNG where this build
// has libpng. Each takes the picture one row of plane bits at a time
// (view/plane_row.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/status.h"
#include "output.h"
#include "view/plane_row.h"
#include "view/view.h"

namespace view {

class ImageWriter {
 public:
  virtual ~ImageWriter() = default;
  virtual base::Status begin(std::uint32_t height) = 0;
  // `row`: as wide as the writer was made for.
  virtual base::Status write_row(const PlaneRow& row) = 0;
  // Ends the picture and finishes the output.
  virtual base::Status finish() = 0;
};

// Each takes all the memory it needs for rows `width` pixels wide, and
// shows each code in the device's color where `device` is given.
std::unique_ptr<ImageWriter> make_ppm_writer(
    Output& output, std::uint32_t width,
    const std::optional<DeviceColors>& device);
// Null when this build has no PNG support.
std::unique_ptr<ImageWriter> make_png_writer(
    Output& output, std::uint32_t width,
    const std::optional<DeviceColors>& device);

}  // namespace view

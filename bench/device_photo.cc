// A photograph brought into a device's range (color/device_range.h), the
// reference its planes are scored against when the device shows them:
// each pixel mapped, then encoded as 8-bit sRGB, rounded.
//
//   device_photo DEVICE PHOTOGRAPH OUT.ppm
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/cielab.h"
#include "base/exit.h"
#include "mapping/device.h"
#include "picture/picture.h"
#include "picture_files.h"

namespace {

// Clamping first keeps 255 times the result within a byte, so the cast can't wrap; a NaN comes out
// as 0, because fmax returns its other argument.
std::uint8_t encoded(float linear) {
  const double clamped = std::fmin(std::fmax(double(linear), 0.0), 1.0);
  return static_cast<std::uint8_t>(
      std::lround(255 * base::linear_to_srgb(clamped)));
}

base::Status write_mapped(int argc, char** argv) {
  if (argc != 4) {
    return base::Status::failure(
        "usage: device_photo DEVICE PHOTOGRAPH OUT.ppm\n");
  }
  std::optional<mapping::Device> device;
  if (base::Status s = mapping::read_device(argv[1], "device_photo", device);
      !s.is_ok()) {
    return s;
  }
  indexing::Picture photo;
  if (base::Status s = bench::read_rgb(argv[2], photo); !s.is_ok()) return s;
  // One float per channel byte, while bring_in_row counts in pixels, hence the division by 3
  // below.
  std::vector<float> light(photo.rgb.size());
  device->range.bring_in_row(photo.rgb.data(), photo.rgb.size() / 3,
                             light.data());
  // A binary PPM: width, height and the largest value 255 as text, one newline, then three raw
  // bytes per pixel in the order of photo.rgb.
  std::string bytes = "P6\n" + std::to_string(photo.width) + " " +
                      std::to_string(photo.height) + "\n255\n";
  for (const float l : light) bytes.push_back(static_cast<char>(encoded(l)));
  std::FILE* out = std::fopen(argv[3], "wb");
  const bool written =
      out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) ==
                            bytes.size();
  // The order matters: a file that never opened is not closed, and one that did is closed even
  // after a short write. fclose also reports bytes that were buffered and could not be written.
  if (out == nullptr || (std::fclose(out) != 0) || !written) {
    return base::Status::failure("device_photo: can't write " +
                                 std::string(argv[3]) + "\n");
  }
  return base::Status::ok();
}

}  // namespace

int main(int argc, char** argv) {
  return base::exit_status(write_mapped(argc, argv));
}

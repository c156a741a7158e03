// A plane device's colors as it shows them: a palette file in any format
// read_palette reads, holding exactly eight colors (sRGB, as measured) in
// the order of their codes: black, blue, red, magenta, green, cyan,
// yellow, white.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "base/status.h"
#include "color/device_range.h"
#include "mapping/palette.h"

namespace mapping {

inline constexpr std::size_t kDeviceColors = 8;

struct Device {
  std::array<Rgb, kDeviceColors> shown;  // code order
  indexing::DeviceRange range;
};

// Reads the DEVICE file `name` ("-": standard input) into `device`. A
// failure is one line that begins "PROGRAM: ", names the file and says
// why: it cannot be read, is not a palette, holds other than eight colors,
// or its colors span no volume.
base::Status read_device(const std::string& name, const std::string& program,
                         std::optional<Device>& device);

}  // namespace mapping

// sepview's run: the plane files "RED", "GREEN" and "BLUE" of a folder back
// into a picture, a PPM or a PNG, streamed row by row.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "base/rgb.h"
#include "base/status.h"

namespace view {

// The sRGB color a device shows for each code, in code order.
using DeviceColors = std::array<base::Rgb, 8>;

struct ViewSettings {
  std::size_t width = 512;
  // The rows shown, from the top; 0: every row the planes hold, the last
  // one filled with black where they end.
  std::size_t height = 0;
  std::string dir = ".";
  std::string output;  // empty: a PPM on standard output
  // Nothing: the ideal plane colors, each primary off or full.
  std::optional<DeviceColors> device;
};

// The widest picture sepview makes: libpng's own default limit, wide enough
// for any plane device, with a row buffer that always fits in memory.
inline constexpr std::size_t kMaxWidth = 1000000;

// The tallest: the most rows a PNG or a PPM of every reader can tell.
inline constexpr std::size_t kMaxHeight = 2147483647;

base::Status view_planes(const ViewSettings& settings);

// The failure of a PNG that libpng could not encode, which happens only
// when its memory runs out, so that no ordinary run can show it.
base::Status cant_encode_png();

}  // namespace view

/*
 * Brings the eight shown colors and the picture's pixels to linear light, three floats each. A
 * device's own conversion, if set, replaces the table for the pixels, not for the shown colors.
 * Rows come one at a time, palette indices expanded to RGB bytes only for that conversion.
 */
#include "dither/plane_device.h"

#include <cassert>

#include "color/float_lab.h"
#include "device_light.h"
#include "dither/diffusion.h"

namespace indexing {

PlaneDevice ideal_device() {
  PlaneDevice device;
  const std::vector<Rgb> corners = plane_palette();
  // The palette must be in color code order, as its position becomes the code.
  for (std::size_t code = 0; code < device.shown.size(); ++code)
    device.shown[code] = corners[code];
  return device;
}

std::array<std::array<float, 3>, 8> device_light(const PlaneDevice& device) {
  const std::array<float, 256>& curve = linear_light_table();
  std::array<std::array<float, 3>, 8> light;
  for (std::size_t code = 0; code < light.size(); ++code) {
    const Rgb c = device.shown[code];
    light[code] = {curve[c.r], curve[c.g], curve[c.b]};
  }
  return light;
}

WantedRows::WantedRows(const Picture& picture, const PlaneDevice& device)
    : picture_(picture), device_(device) {
  // Sized only for the one case in which row() writes it.
  if (picture.indexed() && device.wanted) rgb_.resize(3 * picture.width);
}

// `linear` must hold 3 * width floats; rgb_ is overwritten each call, so threads can't share an
// object.
void WantedRows::row(std::size_t y, float* linear) {
  const std::size_t width = picture_.width;
  assert(y < picture_.height);
  const std::uint8_t* rgb;
  if (picture_.indexed()) {
    const std::uint8_t* indices = &picture_.indices[y * width];
    if (!device_.wanted) {
      const std::array<float, 256>& curve = linear_light_table();
      for (std::size_t x = 0; x < width; ++x) {
        const Rgb c = picture_.palette[indices[x]];
        linear[3 * x] = curve[c.r];
        linear[3 * x + 1] = curve[c.g];
        linear[3 * x + 2] = curve[c.b];
      }
      return;
    }
    for (std::size_t x = 0; x < width; ++x) {
      const Rgb c = picture_.palette[indices[x]];
      rgb_[3 * x] = c.r;
      rgb_[3 * x + 1] = c.g;
      rgb_[3 * x + 2] = c.b;
    }
    rgb = rgb_.data();
  } else {
    // Three bytes a pixel: at width 5, row 2 starts at byte 30.
    rgb = &picture_.rgb[3 * y * width];
  }
  wanted_light(device_, rgb, width, linear);
}

void wanted_light(const PlaneDevice& device, const std::uint8_t* rgb,
                  std::size_t count, float* linear) {
  if (device.wanted) {
    device.wanted(rgb, count, linear);
    return;
  }
  const std::array<float, 256>& curve = linear_light_table();
  for (std::size_t i = 0; i < 3 * count; ++i) linear[i] = curve[rgb[i]];
}

}  // namespace indexing

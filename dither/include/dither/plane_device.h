// The colors a real plane device shows for the eight codes, which are not
// the corners of sRGB (a reflective LCD's white is a light gray, an LED
// panel's green is several times brighter than its red), and the light
// the diffusion should aim at on it. Diffusing onto the colors the device
// shows, toward a picture brought into the range it can show, makes areas
// average to what the picture asks for as the device shows it.
//
// Promises: ideal_device() is the corners, and with it the diffusion and
// the refinement give the indices they give without a device, bit for
// bit; palette index i is color code i whatever the device, so the
// palette written stays plane_palette().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "picture/picture.h"

namespace indexing {

// The eight colors a plane device shows, one a code (code order: black,
// blue, red, magenta, green, cyan, yellow, white), and the light to
// diffuse toward.
struct PlaneDevice {
  std::array<Rgb, 8> shown;  // sRGB as measured; ideal_device(): the corners
  // Rows of 8-bit sRGB (3 bytes a pixel) made the linear light (3 floats a
  // pixel, r g b) that the diffusion aims at: the picture brought into the
  // device's range. Empty: each channel's sRGB curve alone, as today. The
  // refinement calls it from several threads at once.
  std::function<void(const std::uint8_t* rgb, std::size_t count,
                     float* linear)>
      wanted;
};

PlaneDevice ideal_device();

// Each pixel takes the CIELAB-nearest (D65) of the device's eight colors
// as it shows them, the error carried in linear light toward `wanted`.
// The palette is plane_palette(), whole.
IndexedColors diffuse_onto_planes(const Picture& picture,
                                  const PlaneDevice& device);

// The swaps judged against the light of the device's colors, toward
// `wanted`; otherwise as refinement.h's forms, which are these with
// ideal_device().
void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes, const PlaneDevice& device);
void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes, const PlaneDevice& device, unsigned threads);

}  // namespace indexing

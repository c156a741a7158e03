// Error diffusion onto the eight colors the planes can show, for
// photographs: each pixel becomes the plane color nearest (by CIELAB Delta
// E) to its own color plus the error its neighbours left, and passes on
// its own error, so that areas average to their colors in the light the
// planes give off.
//
// Promises: palette index i is color code i (bit 0 blue, bit 1 red, bit 2
// green), so every index maps to itself; the same picture gives the same
// indices on every machine.
#pragma once

#include "dither/plane_device.h"
#include "picture/picture.h"

namespace indexing {

// The eight plane colors, in the order of their codes.
std::vector<Rgb> plane_palette();

// Any picture, indexed or not; the palette is plane_palette(), whole.
IndexedColors diffuse_onto_planes(const Picture& picture);

}  // namespace indexing

// After the diffusion onto the plane colors: passes of a search that swaps
// the colors of neighbouring pixels wherever that brings the picture, seen
// from a viewing distance, nearer to the photograph it was diffused from.
// Swaps move dots; they never change how many pixels have each color, so
// an area's tones stay as the diffusion gave them.
//
// "Seen from a viewing distance" is both pictures blurred by a Gaussian in
// linear light and compared by CIELAB Delta E, lightness weighted 1.3,
// squared and linearized about the photograph's blurred colors, so that a
// swap's gain is a sum over the two pixels' windows alone.
//
// Promises: the same indices on every machine and for any number of
// threads (the arithmetic is in integers, or for a device's colors summed
// in double in a fixed order; the order of the swaps fixed).
#pragma once

#include "dither/plane_device.h"
#include "picture/picture.h"

namespace indexing {

// The most passes sepindex offers.
inline constexpr int kMaxRefinementPasses = 8;

// `colors` is what diffuse_onto_planes made of `picture`; `passes` from 0
// (nothing changes) to kMaxRefinementPasses. The passes run on as many
// threads as the machine runs at once, up to 8, or on `threads`, which
// changes nothing but the time; measuring the two blurred views takes two
// threads whatever `threads` says.
void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes);
void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes, unsigned threads);

}  // namespace indexing

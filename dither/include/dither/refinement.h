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

#include <cstddef>
#include <stdexcept>

#include "dither/plane_device.h"
#include "picture/picture.h"

namespace indexing {

// The most passes sepindex offers.
inline constexpr int kMaxRefinementPasses = 8;

// `colors` is what diffuse_onto_planes made of `picture`; `passes` from 0
// (nothing changes) to kMaxRefinementPasses. The passes, and measuring
// the two blurred views they work on, run on as many threads as the
// machine runs at once, up to 8, or on `threads`, which changes nothing
// but the time.
void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes);
void refine_by_swaps(const Picture& picture, IndexedColors& colors,
                     int passes, unsigned threads);

// The passes stream through the picture in bands of rows: each band's
// residuals and forms are measured when the bands beside it need them and
// let go once the last pass is done with them, so that only a window of
// bands is held. refine_by_swaps() chooses the window (about 2 x threads
// + 4 x passes bands of 32 rows, within about 4 bytes a pixel and 32 MiB);
// here it is `window_bands`, at least 2 x passes + 4, which changes
// nothing but the memory and how many bands run at once. A band that
// reads a row outside the window throws WindowFault: the schedule's
// fault, never the picture's.
void refine_in_window(const Picture& picture, IndexedColors& colors,
                      int passes, const PlaneDevice& device, unsigned threads,
                      std::size_t window_bands);

struct WindowFault : std::logic_error {
  WindowFault() : std::logic_error("a band read a row outside its window") {}
};

}  // namespace indexing

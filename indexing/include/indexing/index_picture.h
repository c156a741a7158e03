// sepindex's run: a picture in any format it reads (picture_decoder.h) into
// the converters' inputs, FRACTAL.DAT (one palette index a pixel) and
// FRACTAL.gpl (the palette).
//
// The picture is first scaled (scaling.h), then cropped or padded to a
// width. Then, with `diffuse`, it is diffused onto the eight plane colors
// (diffusion.h), or onto a device's (plane_device.h), and refined
// (refinement.h); else an indexed picture (a
// PNG, GIF, TIFF or BMP with a palette) whose palette has at most
// `max_colors` colors keeps its indices and palette, and any other picture
// gets at most `max_colors` colors (see quantizer.h).
//
// A picture scaled to fit inside a box that it does not fill is centred
// on it, an odd pixel more of black at the right or the bottom; the bars
// are black, and its colors are chosen without them: no dot of a
// diffusion falls into them, and the palette path keeps a palette color
// of black for them: the picture's own, or one added at the end, where
// the palette is full without it after the picture's colors are chosen
// again, one fewer (with `max_colors` 1, black alone).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "resample/scaling.h"

namespace indexing {

struct IndexSettings {
  std::string image;  // "-": standard input
  std::string dir = ".";
  std::size_t max_colors = 256;
  ScaleTarget scale;  // width 0: not scaled
  std::size_t width = 0;  // 0: the picture's own
  bool diffuse = false;
  int refinement_passes = 0;  // with `diffuse`: refinement.h
  // With `diffuse`, the DEVICE file of the colors the diffusion and the
  // refinement choose among (mapping/device.h; "-": standard input);
  // none, the ideal plane colors.
  std::optional<std::string> device;
};

struct IndexSummary {
  std::size_t width = 0, height = 0, colors = 0;
  // Lines for standard error on how the picture was read (Picture's).
  std::vector<std::string> warnings;
};

base::Status index_picture(const IndexSettings& settings,
                           IndexSummary& summary);

}  // namespace indexing

// sepindex's run: a picture in any format it reads (picture_decoder.h) into
// the converters' inputs, FRACTAL.DAT (one palette index a pixel) and
// FRACTAL.gpl (the palette).
//
// The picture is first scaled (scaling.h), then cropped or padded to a
// width. Then, with `diffuse`, it is diffused onto the eight plane colors
// (diffusion.h) and refined (refinement.h); else an indexed picture (a
// PNG, GIF, TIFF or BMP with a palette) whose palette has at most
// `max_colors` colors keeps its indices and palette, and any other picture
// gets at most `max_colors` colors (see quantizer.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/status.h"

namespace indexing {

struct IndexSettings {
  std::string image;  // "-": standard input
  std::string dir = ".";
  std::size_t max_colors = 256;
  std::size_t scale_width = 0;  // 0: not scaled
  std::size_t width = 0;        // 0: the picture's own
  bool diffuse = false;
  int refinement_passes = 0;  // with `diffuse`: refinement.h
};

struct IndexSummary {
  std::size_t width = 0, height = 0, colors = 0;
  // Lines for standard error on how the picture was read (Picture's).
  std::vector<std::string> warnings;
};

base::Status index_picture(const IndexSettings& settings,
                           IndexSummary& summary);

}  // namespace indexing

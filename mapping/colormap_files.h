// COLORMAP and BIGCOLOR as sepmap writes them into a folder: both made from
// one palette and replaced together.
//
// Both files are written completely under temporary names in the folder
// before either is renamed into place, so a failure while writing leaves the
// old files as they were and no half-written one.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "mapping/palette.h"

namespace mapping {

base::Status write_colormaps(const std::string& dir,
                             const std::vector<Rgb>& colors);

}  // namespace mapping

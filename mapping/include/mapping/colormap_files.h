// COLORMAP and BIGCOLOR as sepmap writes them into a folder: both made from
// one palette (as a device shows it, where `device` is not null) and
// replaced together (base/replaced_files.h), so that a run
// leaves both new or both as they were, never a pair of two palettes.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "mapping/device.h"
#include "mapping/palette.h"

namespace mapping {

base::Status write_colormaps(const std::string& dir,
                             const std::vector<Rgb>& colors,
                             const Device* device = nullptr);

}  // namespace mapping

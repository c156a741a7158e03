// The text of a GIMP palette: color line i is index i, as sepmap reads it.
#pragma once

#include <string>
#include <vector>

#include "base/rgb.h"

namespace indexing {

using base::Rgb;

std::string gimp_palette(const std::vector<Rgb>& colors);

}  // namespace indexing

// Lloyd's k-means passes, which refine a palette: each color goes to its
// nearest mean, then each mean moves to the weighted center of its colors,
// which lowers the total squared error in Lab at every pass.
#pragma once

#include <cstdint>
#include <vector>

#include "color_sums.h"

namespace indexing {

// `cluster_of` gives each color's mean on entry (a guess) and on return.
// Stops after `passes` passes, or sooner when no color changes its mean. A
// mean that loses all its colors stays where it is.
void refine_means(const std::vector<WeightedColor>& colors, int passes,
                  std::vector<FloatLab>& means,
                  std::vector<std::uint32_t>& cluster_of);

}  // namespace indexing

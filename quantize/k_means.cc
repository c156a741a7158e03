/*
 * Alternates between assigning colors to means and moving the means, with a search structure
 * rebuilt for each pass because it holds its own copy of the means.
 */
#include "k_means.h"

#include <cassert>

#include "quantize/nearest_color.h"

namespace indexing {

void refine_means(const std::vector<WeightedColor>& colors, int passes,
                  std::vector<FloatLab>& means,
                  std::vector<std::uint32_t>& cluster_of) {
  assert(cluster_of.size() == colors.size());
  for (int pass = 0; pass < passes; ++pass) {
    const NearestColor nearest(means);
    std::vector<ColorSums> sums(means.size());
    bool changed = false;
    for (std::size_t i = 0; i < colors.size(); ++i) {
      const std::uint32_t k = nearest.nearest(colors[i].lab, cluster_of[i]);
      changed |= k != cluster_of[i];
      cluster_of[i] = k;
      sums[k].add(colors[i]);
    }
    for (std::size_t k = 0; k < means.size(); ++k) {
      // An empty cluster has weight 0, and dividing by it would give NaN.
      if (sums[k].weight() > 0) means[k] = sums[k].mean();
    }
    // Tested after the means have moved, so they match the final assignment.
    if (!changed) break;
  }
}

}  // namespace indexing

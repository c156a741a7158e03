#include "quantize/nearest_color.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace indexing {

namespace {

// Float rounding may shrink a distance a little; the bound of the search is
// widened by more than that, so no candidate is ever wrongly left out.
constexpr float kSafety = 1.001f;
constexpr float kSafetyAbsolute = 1e-3f;

}  // namespace

NearestColor::NearestColor(const std::vector<FloatLab>& colors)
    : colors_(colors) {
  assert(!colors.empty());
  const std::size_t n = colors.size();
  neighbors_.resize(n * n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Neighbor* row = &neighbors_[i * n];
    for (std::uint32_t j = 0; j < n; ++j) {
      row[j] = {std::sqrt(distance_squared(colors[i], colors[j])), j};
    }
    std::sort(row, row + n, [](const Neighbor& x, const Neighbor& y) {
      return x.distance != y.distance ? x.distance < y.distance
                                      : x.index < y.index;
    });
  }
}

std::uint32_t NearestColor::nearest(const FloatLab& query,
                                    std::uint32_t guess) const {
  assert(guess < colors_.size());
  const std::size_t n = colors_.size();
  float best_distance = distance_squared(query, colors_[guess]);
  std::uint32_t best = guess;
  const float reach = 2 * std::sqrt(best_distance) * kSafety + kSafetyAbsolute;
  // The row starts with the colors equal to the guess, itself among them:
  // one of lower index wins the tie.
  const Neighbor* row = &neighbors_[guess * n];
  for (std::size_t k = 0; k < n && row[k].distance <= reach; ++k) {
    const std::uint32_t index = row[k].index;
    const float d = distance_squared(query, colors_[index]);
    if (d < best_distance || (d == best_distance && index < best)) {
      best_distance = d;
      best = index;
    }
  }
  return best;
}

}  // namespace indexing

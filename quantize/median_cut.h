// The first guess at a palette: a median cut of weighted Lab colors.
//
// Starting from one box holding every color, the box with the largest
// squared error is split, along the Lab axis in which its colors vary most,
// at the point that leaves the two halves the least squared error (rather
// than at the median, which serves clustered colors worse). Deterministic:
// ties go to the earlier box, axis and color.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "color_sums.h"

namespace indexing {

struct Boxes {
  std::vector<FloatLab> means;        // one per box, at most `count`
  std::vector<std::uint32_t> box_of;  // per color
};

// Fewer boxes than `count` only when there are fewer distinct colors.
Boxes median_cut(const std::vector<WeightedColor>& colors, std::size_t count);

}  // namespace indexing

// The nearest of a few Lab colors to a query, exactly, fast.
//
// Each color keeps the others sorted by their distance from it (Orchard's
// method). A search starts from a guess g at distance d from the query: a
// color farther than 2d from g is farther from the query than g is
// (triangle inequality), so only g's neighbors within 2d are compared. A
// good guess makes that a handful.
//
// Of equally near colors the one with the lowest index wins, whatever the
// guess, so the answer depends on nothing but the colors and the query.
#pragma once

#include <cstdint>
#include <vector>

#include "color/float_lab.h"

namespace indexing {

class NearestColor {
 public:
  explicit NearestColor(const std::vector<FloatLab>& colors);

  // The index of the color nearest to `query`. `guess` is any index; the
  // nearer it is to the query, the faster the search.
  std::uint32_t nearest(const FloatLab& query, std::uint32_t guess) const;

 private:
  struct Neighbor {
    float distance;
    std::uint32_t index;
  };
  std::vector<FloatLab> colors_;
  std::vector<Neighbor> neighbors_;  // colors_.size() rows, nearest first
};

}  // namespace indexing

/*
 * Divides the colors by reordering a list of their indices, in which each box is a contiguous
 * range. Splitting sorts one box's range and cuts it in two, so the ranges stay disjoint and
 * together cover every color. Once there are enough boxes, or none has any error left, the means
 * and each color's box number are read off the ranges. ColorSums supplies the errors both for
 * choosing a box and for placing its cut.
 */
#include "median_cut.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>
#include <numeric>

namespace indexing {

namespace {

float along(const FloatLab& lab, int axis) {
  return axis == 0 ? lab.l : axis == 1 ? lab.a : lab.b;
}

struct Box {
  std::uint32_t begin, end;  // a range of the cut's order
  double error;
};

class Cut {
 public:
  explicit Cut(const std::vector<WeightedColor>& colors)
      : colors_(colors), order_(colors.size()) {
    std::iota(order_.begin(), order_.end(), 0u);
  }

  Boxes run(std::size_t count) {
    std::vector<Box> boxes = {
        box(0, static_cast<std::uint32_t>(order_.size()))};
    while (boxes.size() < count) {
      const auto worst = std::max_element(
          boxes.begin(), boxes.end(),
          [](const Box& x, const Box& y) { return x.error < y.error; });
      if (worst->error <= 0) break;  // every box is one color
      // A copy, because the next lines overwrite *worst while whole.end is still needed, and
      // push_back may move the vector's elements and leave worst dangling.
      const Box whole = *worst;
      const std::uint32_t middle = split(whole);
      *worst = box(whole.begin, middle);
      boxes.push_back(box(middle, whole.end));
    }
    Boxes result;
    result.box_of.resize(colors_.size());
    for (std::uint32_t k = 0; k < boxes.size(); ++k) {
      ColorSums sums;
      for (std::uint32_t i = boxes[k].begin; i < boxes[k].end; ++i) {
        sums.add(colors_[order_[i]]);
        // The position i is in cut order; order_ turns it back into the caller's index for the
        // color.
        result.box_of[order_[i]] = k;
      }
      result.means.push_back(sums.mean());
    }
    return result;
  }

 private:
  ColorSums sums(std::uint32_t begin, std::uint32_t end) const {
    ColorSums s;
    for (std::uint32_t i = begin; i < end; ++i) s.add(colors_[order_[i]]);
    return s;
  }

  // A box of one color gets no error even where rounding would give it
  // some, so that it is never split.
  Box box(std::uint32_t begin, std::uint32_t end) const {
    return {begin, end, end - begin < 2 ? 0 : sums(begin, end).squared_error()};
  }

  int widest_axis(const Box& box) const {
    std::array<ColorSums, 3> per_axis;
    for (std::uint32_t i = box.begin; i < box.end; ++i) {
      const WeightedColor& c = colors_[order_[i]];
      for (int axis = 0; axis < 3; ++axis) {
        // The coordinate goes in the first component with zeros in the others, so squared_error
        // gives the weighted spread along this axis alone.
        per_axis[axis].add({{along(c.lab, axis), 0, 0}, c.weight});
      }
    }
    int widest = 0;
    for (int axis = 1; axis < 3; ++axis) {
      if (per_axis[axis].squared_error() > per_axis[widest].squared_error()) {
        widest = axis;
      }
    }
    return widest;
  }

  // Sorts the box along its widest axis and gives the position, strictly
  // inside it, that splits it with the least squared error.
  std::uint32_t split(const Box& box) {
    assert(box.end - box.begin >= 2);
    const int axis = widest_axis(box);
    std::sort(order_.begin() + box.begin, order_.begin() + box.end,
              [&](std::uint32_t x, std::uint32_t y) {
                const float vx = along(colors_[x].lab, axis);
                const float vy = along(colors_[y].lab, axis);
                // std::sort doesn't keep equal elements in order, so the index decides between
                // them and the result is the same on every run.
                return vx != vy ? vx < vy : x < y;
              });
    const ColorSums total = sums(box.begin, box.end);
    ColorSums left;
    double best_error = std::numeric_limits<double>::infinity();
    std::uint32_t best = box.begin + 1;
    // Stops one short of the end so that the right part keeps at least one color: a box over 4 to
    // 7 can be cut at 5 or 6.
    for (std::uint32_t i = box.begin; i + 1 < box.end; ++i) {
      left.add(colors_[order_[i]]);
      // With equal weights of 1 and values 0, 1 and 10 on one axis, cutting after the first leaves
      // 0 + 40.5 and after the second 0.5 + 0, so the cut falls before 10.
      const double error =
          left.squared_error() + total.minus(left).squared_error();
      if (error < best_error) {
        best_error = error;
        best = i + 1;
      }
    }
    return best;
  }

  // Held by reference, so the caller's vector must outlive the Cut.
  const std::vector<WeightedColor>& colors_;
  std::vector<std::uint32_t> order_;
};

}  // namespace

Boxes median_cut(const std::vector<WeightedColor>& colors, std::size_t count) {
  assert(!colors.empty() && count >= 1);
  return Cut(colors).run(count);
}

}  // namespace indexing

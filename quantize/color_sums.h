// Colors with weights (the pixels that have them) and the running sums from
// which the mean of a set of them and its squared error follow: what the
// median cut and the k-means passes work on.
#pragma once

#include <algorithm>

#include "color/float_lab.h"

namespace indexing {

struct WeightedColor {
  FloatLab lab;
  double weight;
};

class ColorSums {
 public:
  void add(const WeightedColor& color) {
    const double w = color.weight;
    const double l = color.lab.l, a = color.lab.a, b = color.lab.b;
    weight_ += w;
    l_ += w * l;
    a_ += w * a;
    b_ += w * b;
    squares_ += w * (l * l + a * a + b * b);
  }
  ColorSums minus(const ColorSums& part) const {
    ColorSums rest = *this;
    rest.weight_ -= part.weight_;
    rest.l_ -= part.l_;
    rest.a_ -= part.a_;
    rest.b_ -= part.b_;
    rest.squares_ -= part.squares_;
    return rest;
  }

  double weight() const { return weight_; }
  FloatLab mean() const {
    return {static_cast<float>(l_ / weight_), static_cast<float>(a_ / weight_),
            static_cast<float>(b_ / weight_)};
  }
  WeightedColor as_color() const { return {mean(), weight_}; }
  // The sum of weight times squared distance from the mean; rounding may
  // take it a little below 0 for a set of equal colors.
  double squared_error() const {
    if (weight_ <= 0) return 0;
    return std::max(0.0, squares_ - (l_ * l_ + a_ * a_ + b_ * b_) / weight_);
  }

 private:
  double weight_ = 0, l_ = 0, a_ = 0, b_ = 0, squares_ = 0;
};

}  // namespace indexing

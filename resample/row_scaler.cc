#include "resample/row_scaler.h"

#include <algorithm>
#include <cassert>

#include "base/cielab.h"
#include "color/float_lab.h"

namespace indexing {

// New pixel j covers old pixels [j * from / to, (j + 1) * from / to);
// counted in units of 1 / to of an old pixel, every overlap is a whole
// number, so the weights are exact ratios.
RowScaler::Taps RowScaler::area_taps(std::size_t from, std::size_t to,
                                     std::size_t first_new, std::size_t count) {
  assert(to < from && first_new + count <= to);
  Taps taps;
  for (std::size_t j = first_new; j < first_new + count; ++j) {
    const std::uint64_t begin = std::uint64_t{j} * from,
                        end = std::uint64_t{j + 1} * from;
    const std::size_t first = begin / to, last = (end - 1) / to;
    taps.first.push_back(first);
    taps.count.push_back(last - first + 1);
    taps.start.push_back(taps.weights.size());
    for (std::size_t i = first; i <= last; ++i) {
      const std::uint64_t overlap = std::min(end, std::uint64_t{i + 1} * to) -
                                    std::max(begin, std::uint64_t{i} * to);
      taps.weights.push_back(
          static_cast<float>(double(overlap) / double(from)));
    }
  }
  return taps;
}

// New pixel j's centre lies at old position (2j + 1) from / (2 to) - 1/2;
// it is interpolated between the two old pixels around it, and the edge
// pixels are held beyond the old centres.
RowScaler::Taps RowScaler::linear_taps(std::size_t from, std::size_t to,
                                       std::size_t first_new,
                                       std::size_t count) {
  assert(to >= from && first_new + count <= to);
  Taps taps;
  const std::int64_t unit = 2 * static_cast<std::int64_t>(to);
  for (std::size_t j = first_new; j < first_new + count; ++j) {
    // The position times 2 to, a whole number, in 64 bits: it reaches
    // 2 to x from, past 2^32 for a picture of 65,536 rows enlarged.
    const std::int64_t position = (2 * static_cast<std::int64_t>(j) + 1) *
                                      static_cast<std::int64_t>(from) -
                                  static_cast<std::int64_t>(to);
    taps.start.push_back(taps.weights.size());
    if (position <= 0 ||
        position >= static_cast<std::int64_t>(from - 1) * unit) {
      taps.first.push_back(position <= 0 ? 0 : from - 1);
      taps.count.push_back(1);
      taps.weights.push_back(1);
      continue;
    }
    const std::int64_t left = position / unit, into = position % unit;
    taps.first.push_back(static_cast<std::size_t>(left));
    taps.count.push_back(2);
    taps.weights.push_back(
        static_cast<float>(double(unit - into) / double(unit)));
    taps.weights.push_back(static_cast<float>(double(into) / double(unit)));
  }
  return taps;
}

RowScaler::Taps RowScaler::taps_for(std::size_t from, std::size_t to,
                                    std::size_t first, std::size_t count) {
  Taps taps = to < from ? area_taps(from, to, first, count)
                        : linear_taps(from, to, first, count);
  taps.widest = *std::max_element(taps.count.begin(), taps.count.end());
  return taps;
}

RowScaler::RowScaler(std::size_t from_width, std::size_t from_height,
                     const Window& window, const SeparableTransform* transform)
    : to_width_(window.kept_width),
      to_height_(window.kept_height),
      down_(
          taps_for(from_height, window.height, window.top, window.kept_height)),
      transform_(transform),
      held_(down_.widest * 3 * to_width_),
      sum_(3 * to_width_) {
  assert(from_width > 0 && from_height > 0 && to_width_ > 0 && to_height_ > 0);
  take_taps_across(
      taps_for(from_width, window.width, window.left, window.kept_width));
  if (transform_ != nullptr) take_field_linear();
  // Halfway between neighbouring values in sRGB's own scale.
  for (int v = 0; v < 255; ++v) {
    boundaries_[v] = static_cast<float>(base::srgb_to_linear((v + 0.5) / 255));
  }
  for (int i = 0; i < kBuckets; ++i) {
    const float lower = static_cast<float>(i) / kBuckets;
    bucket_start_[i] = static_cast<std::uint8_t>(
        std::upper_bound(boundaries_.begin(), boundaries_.end(), lower) -
        boundaries_.begin());
  }
  picture_.width = to_width_;
  picture_.height = to_height_;
  picture_.rgb.resize(3 * to_width_ * to_height_);
}

void RowScaler::take_taps_across(const Taps& across) {
  across_taps_ = across.widest;
  for (std::size_t j = 0; j < to_width_; ++j) {
    for (std::size_t k = 0; k < across_taps_; ++k) {
      const bool real = k < across.count[j];
      across_pixel_.push_back(static_cast<std::uint32_t>(
          across.first[j] + (real ? k : across.count[j] - 1)));
      across_weight_.push_back(real ? across.weights[across.start[j] + k]
                                    : 0.0f);
    }
  }
}

// Up to the largest field any pixel's sum can have, so that a field is
// looked up as it is, without a clamp.
void RowScaler::take_field_linear() {
  using T = SeparableTransform;
  assert(transform_->encoded.size() == T::kSums);
  std::size_t largest = 0;
  for (int k = 0; k < 3; ++k) {
    std::size_t most = 0;
    for (int c = 0; c < 3; ++c) {
      std::size_t channel_most = 0;
      for (int v = 0; v < 256; ++v) {
        channel_most =
            std::max(channel_most, T::field(transform_->parts[256 * c + v], k));
      }
      most += channel_most;
    }
    largest = std::max(largest, most);
  }
  assert(largest < T::kSums);
  field_linear_.resize(largest + 1);
  for (std::size_t f = 0; f <= largest; ++f) {
    field_linear_[f] = linear_light(transform_->encoded[f]);
  }
}

// Each channel's weighted sum runs over the old pixels left to right,
// from zero, so that it is the same sum wherever the row came from. Two
// new pixels are summed side by side, since each sum waits on its last
// addition.
template <typename Light>
void RowScaler::resample_across(const std::uint8_t* rgb, float* out,
                                Light light) const {
  const std::size_t taps = across_taps_;
  const std::uint32_t* pixel = across_pixel_.data();
  const float* weight = across_weight_.data();
  std::size_t j = 0;
  for (; j + 1 < to_width_; j += 2, pixel += 2 * taps, weight += 2 * taps) {
    float r = 0, g = 0, b = 0, r2 = 0, g2 = 0, b2 = 0;
    for (std::size_t k = 0; k < taps; ++k) {
      const std::uint8_t* p = rgb + 3 * std::size_t{pixel[k]};
      const std::uint8_t* p2 = rgb + 3 * std::size_t{pixel[taps + k]};
      const float w = weight[k], w2 = weight[taps + k];
      const auto c = light(p), c2 = light(p2);
      r += w * c[0];
      g += w * c[1];
      b += w * c[2];
      r2 += w2 * c2[0];
      g2 += w2 * c2[1];
      b2 += w2 * c2[2];
    }
    float* o = out + 3 * j;
    o[0] = r;
    o[1] = g;
    o[2] = b;
    o[3] = r2;
    o[4] = g2;
    o[5] = b2;
  }
  if (j < to_width_) {
    float r = 0, g = 0, b = 0;
    for (std::size_t k = 0; k < taps; ++k) {
      const auto c = light(rgb + 3 * std::size_t{pixel[k]});
      r += weight[k] * c[0];
      g += weight[k] * c[1];
      b += weight[k] * c[2];
    }
    out[3 * j] = r;
    out[3 * j + 1] = g;
    out[3 * j + 2] = b;
  }
}

void RowScaler::take_row(const std::uint8_t* rgb) {
  // Old rows above the next new row's first are needed no more.
  if (rows_made_ < to_height_ && rows_taken_ >= down_.first[rows_made_]) {
    float* out = held_row(rows_taken_);
    if (transform_ == nullptr) {
      const float* linear = linear_light_table().data();
      resample_across(rgb, out, [linear](const std::uint8_t* p) {
        return std::array<float, 3>{linear[p[0]], linear[p[1]], linear[p[2]]};
      });
    } else {
      const SeparableTransform& t = *transform_;
      const float* linear = field_linear_.data();
      resample_across(rgb, out, [&t, linear](const std::uint8_t* p) {
        const std::uint64_t sum = t.sum(p);
        const auto at = [&](int k) {
          return linear[SeparableTransform::field(sum, k)];
        };
        return std::array<float, 3>{at(0), at(1), at(2)};
      });
    }
  }
  ++rows_taken_;
  finish_ready_rows();
}

// Every new row whose old rows are all taken; the new rows' first old
// rows only move down, and a new row is made as soon as its last old row
// comes, so the ring never holds more than one new row's old rows.
void RowScaler::finish_ready_rows() {
  while (rows_made_ < to_height_ &&
         down_.first[rows_made_] + down_.count[rows_made_] <= rows_taken_) {
    const std::size_t y = rows_made_;
    std::fill(sum_.begin(), sum_.end(), 0.0f);
    for (std::size_t k = 0; k < down_.count[y]; ++k) {
      const float w = down_.weights[down_.start[y] + k];
      const float* row = held_row(down_.first[y] + k);
      for (std::size_t i = 0; i < sum_.size(); ++i) sum_[i] += w * row[i];
    }
    std::uint8_t* out = &picture_.rgb[3 * to_width_ * y];
    for (std::size_t i = 0; i < sum_.size(); ++i) out[i] = to_srgb(sum_[i]);
    ++rows_made_;
  }
}

// The nearest sRGB value: the number of boundaries at or below `linear`,
// counted on from its step's start. The steps are narrower than the
// narrowest gap between boundaries (at black), so the count goes on by at
// most a few.
std::uint8_t RowScaler::to_srgb(float linear) const {
  const int bucket =
      std::clamp(static_cast<int>(linear * kBuckets), 0, kBuckets - 1);
  int value = bucket_start_[bucket];
  while (value < 255 && boundaries_[value] <= linear) ++value;
  return static_cast<std::uint8_t>(value);
}

Picture RowScaler::take_picture() {
  assert(rows_made_ == to_height_);
  return std::move(picture_);
}

}  // namespace indexing

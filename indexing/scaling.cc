#include "indexing/scaling.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <deque>
#include <vector>

#include "base/cielab.h"
#include "indexing/float_lab.h"

namespace indexing {

namespace {

// For each new pixel along one axis, the old pixels it is made of and
// their weights, which add up to 1.
struct Taps {
  std::vector<std::size_t> first;  // per new pixel
  std::vector<std::size_t> count;
  std::vector<std::size_t> start;  // of its weights in `weights`
  std::vector<float> weights;
};

// New pixel j covers old pixels [j * from / to, (j + 1) * from / to);
// counted in units of 1 / to of an old pixel, every overlap is a whole
// number, so the weights are exact ratios.
Taps area_taps(std::size_t from, std::size_t to) {
  assert(to < from);
  Taps taps;
  for (std::size_t j = 0; j < to; ++j) {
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
Taps linear_taps(std::size_t from, std::size_t to) {
  assert(to >= from);
  Taps taps;
  const std::int64_t unit = 2 * static_cast<std::int64_t>(to);
  for (std::size_t j = 0; j < to; ++j) {
    // The position times 2 to, a whole number.
    const std::int64_t position =
        static_cast<std::int64_t>((2 * j + 1) * from) -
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

Taps taps_for(std::size_t from, std::size_t to) {
  return to < from ? area_taps(from, to) : linear_taps(from, to);
}

// Linear light back to the nearest sRGB value, through the boundaries
// halfway between neighbouring values in sRGB's own scale.
class ToSrgb {
 public:
  ToSrgb() {
    for (int v = 0; v < 255; ++v) {
      boundaries_[v] =
          static_cast<float>(base::srgb_to_linear((v + 0.5) / 255));
    }
  }
  std::uint8_t operator()(float linear) const {
    return static_cast<std::uint8_t>(
        std::upper_bound(boundaries_.begin(), boundaries_.end(), linear) -
        boundaries_.begin());
  }

 private:
  std::array<float, 255> boundaries_;
};

// One old row in linear light, resampled to the new width.
std::vector<float> scaled_row(const Picture& picture, std::size_t y,
                              const Taps& across) {
  const auto channel = [&](std::size_t x, int c) {
    const std::size_t i = y * picture.width + x;
    if (picture.indexed()) {
      const Rgb color = picture.palette[picture.indices[i]];
      return linear_light(c == 0 ? color.r : c == 1 ? color.g : color.b);
    }
    return linear_light(picture.rgb[3 * i + static_cast<std::size_t>(c)]);
  };
  const std::size_t width = across.first.size();
  std::vector<float> row(3 * width, 0.0f);
  for (std::size_t j = 0; j < width; ++j) {
    for (std::size_t k = 0; k < across.count[j]; ++k) {
      const float w = across.weights[across.start[j] + k];
      for (int c = 0; c < 3; ++c) {
        row[3 * j + static_cast<std::size_t>(c)] +=
            w * channel(across.first[j] + k, c);
      }
    }
  }
  return row;
}

}  // namespace

std::size_t scaled_height(std::size_t from_width, std::size_t from_height,
                          std::size_t width) {
  assert(from_width > 0 && width > 0);
  // Rounded half up, in whole numbers: height * width / from_width.
  const std::uint64_t twice = 2 * std::uint64_t{from_height} * width;
  return std::max<std::size_t>(
      1, static_cast<std::size_t>((twice + from_width) /
                                  (2 * std::uint64_t{from_width})));
}

base::Status scale_to_width(Picture& picture, std::size_t width,
                            const std::string& name) {
  assert(picture.width > 0 && picture.height > 0 && width > 0);
  if (width == picture.width) return base::Status::ok();
  const std::size_t height =
      scaled_height(picture.width, picture.height, width);
  if (base::Status s = check_pixel_count(name, width, height); !s.is_ok()) {
    return s;
  }
  const Taps across = taps_for(picture.width, width);
  const Taps down = taps_for(picture.height, height);
  const ToSrgb to_srgb;
  std::vector<std::uint8_t> rgb(3 * width * height);
  // The old rows the next new row needs, resampled across; the rows each
  // new row needs only move down, so each old row is resampled once.
  std::deque<std::vector<float>> rows;
  std::size_t first_row = 0;
  std::vector<float> sum(3 * width);
  for (std::size_t y = 0; y < height; ++y) {
    while (first_row < down.first[y] && !rows.empty()) {
      rows.pop_front();
      ++first_row;
    }
    first_row = std::max(first_row, down.first[y]);
    while (rows.size() < down.count[y]) {
      rows.push_back(scaled_row(picture, first_row + rows.size(), across));
    }
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (std::size_t k = 0; k < down.count[y]; ++k) {
      const float w = down.weights[down.start[y] + k];
      for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += w * rows[k][i];
    }
    for (std::size_t i = 0; i < sum.size(); ++i) {
      rgb[3 * width * y + i] = to_srgb(sum[i]);
    }
  }
  picture = Picture{};
  picture.width = width;
  picture.height = height;
  picture.rgb = std::move(rgb);
  return base::Status::ok();
}

}  // namespace indexing

/*
 * Ranks fixed candidates, the eight codes or their checkerboard pairs, by CIELAB distance to each
 * palette color. The candidates are converted to CIELAB once and kept for later calls; nearest
 * scans them in order for each color. Both maps start zeroed, so indices without a color keep code
 * 0.
 */
#include "mapping/nearest.h"

#include <limits>

#include "base/color_code.h"
#include "mapping/color_difference.h"

namespace mapping {

namespace {

// The linear-light color of a code: 0 or 1 per channel.
LinearRgb code_light(std::uint8_t code) {
  const auto channel = [code](base::ColorCode bit) {
    return (code & bit) ? 1.0 : 0.0;
  };
  return {channel(base::kRedBit), channel(base::kGreenBit),
          channel(base::kBlueBit)};
}

// Codes 2 and 4, red and green, mix to (0.5, 0.5, 0); a code mixed with itself stays as it is.
LinearRgb checkerboard_mix(std::uint8_t a, std::uint8_t b) {
  const LinearRgb x = code_light(a), y = code_light(b);
  return {(x.r + y.r) / 2, (x.g + y.g) / 2, (x.b + y.b) / 2};
}

struct Candidate {
  std::uint8_t first, second;  // phase 0, phase 1
  base::Lab lab;
};

// In tie-breaking order: the earliest of equally near candidates wins.
std::vector<Candidate> pair_candidates() {
  std::vector<Candidate> pairs;
  for (std::uint8_t a = 0; a < 8; ++a) {
    // Starting at a leaves out mirrored pairs and keeps the smaller code first: 8 + 7 + ... + 1 =
    // 36 pairs, solid colors included.
    for (std::uint8_t b = a; b < 8; ++b) {
      pairs.push_back({a, b, cielab(checkerboard_mix(a, b))});
    }
  }
  return pairs;
}

std::vector<Candidate> plain_candidates() {
  std::vector<Candidate> codes;
  for (std::uint8_t code = 0; code < 8; ++code) {
    codes.push_back({code, code, cielab(code_light(code))});
  }
  return codes;
}

// The list must not be empty, and it must outlive the result, which refers into it.
const Candidate& nearest(const std::vector<Candidate>& candidates,
                         const Rgb& color) {
  const base::Lab lab = cielab(linear_light(color));
  const Candidate* best = &candidates.front();
  double best_distance = std::numeric_limits<double>::infinity();
  for (const Candidate& candidate : candidates) {
    const double d = delta_e(lab, candidate.lab);
    // Strictly less, so a later candidate at the same distance doesn't displace an earlier one.
    if (d < best_distance) {
      best = &candidate;
      best_distance = d;
    }
  }
  return *best;
}

}  // namespace

std::array<std::uint8_t, 256> plain_colormap(const std::vector<Rgb>& colors) {
  static const std::vector<Candidate> candidates = plain_candidates();
  std::array<std::uint8_t, 256> map{};
  for (std::size_t i = 0; i < colors.size() && i < map.size(); ++i) {
    map[i] = nearest(candidates, colors[i]).first;
  }
  return map;
}

std::array<std::uint8_t, 512> dithered_colormap(
    const std::vector<Rgb>& colors) {
  static const std::vector<Candidate> candidates = pair_candidates();
  std::array<std::uint8_t, 512> map{};
  for (std::size_t i = 0; i < colors.size() && i < 256; ++i) {
    const Candidate& pair = nearest(candidates, colors[i]);
    map[2 * i] = pair.first;
    map[2 * i + 1] = pair.second;
  }
  return map;
}

}  // namespace mapping

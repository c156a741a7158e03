/*
 * Turns palette colors into plane codes by exhaustive search. Palette colors and candidates are
 * both converted from linear light to Lab, and the candidate with the smallest delta_e wins. Plain
 * and dithered maps share this path and differ in their candidate list: eight single codes, or
 * pairs of codes. A CodeLight function supplies the light of a code, so the same search serves the
 * ideal planes and a measured device.
 */
#include "mapping/nearest.h"

#include <functional>
#include <limits>

#include "base/color_code.h"
#include "mapping/color_difference.h"

namespace mapping {

namespace {

// The linear-light color of a code on the ideal planes: 0 or 1 per
// channel.
LinearRgb code_light(std::uint8_t code) {
  // For code 5, blue 1 plus green 4, this gives red 0, green 1 and blue 1: cyan.
  const auto channel = [code](base::ColorCode bit) {
    return (code & bit) ? 1.0 : 0.0;
  };
  return {channel(base::kRedBit), channel(base::kGreenBit),
          channel(base::kBlueBit)};
}

using CodeLight = std::function<LinearRgb(std::uint8_t code)>;

// The returned function holds a reference to device, so it must not outlive it; device_colormaps
// uses it up before returning.
CodeLight device_light(const Device& device) {
  return [&device](std::uint8_t code) {
    const indexing::LinearColor& c = device.range.light()[code];
    return LinearRgb{c.r, c.g, c.b};
  };
}

// The averaging has to happen in linear light, before the Lab conversion: black with white gives
// 0.5 a channel, which is a light gray of about L* 76, not 50.
LinearRgb checkerboard_mix(const CodeLight& light, std::uint8_t a,
                           std::uint8_t b) {
  const LinearRgb x = light(a), y = light(b);
  return {(x.r + y.r) / 2, (x.g + y.g) / 2, (x.b + y.b) / 2};
}

struct Candidate {
  std::uint8_t first, second;  // phase 0, phase 1
  base::Lab lab;
};

// In tie-breaking order: the earliest of equally near candidates wins.
std::vector<Candidate> pair_candidates(const CodeLight& light) {
  std::vector<Candidate> pairs;
  for (std::uint8_t a = 0; a < 8; ++a) {
    // Starting b at a yields each unordered pair once, smaller code first: 8 + 7 + ... + 1 = 36
    // pairs. The pairs with a equal to b are the solid colors.
    for (std::uint8_t b = a; b < 8; ++b) {
      pairs.push_back({a, b, cielab(checkerboard_mix(light, a, b))});
    }
  }
  return pairs;
}

std::vector<Candidate> plain_candidates(const CodeLight& light) {
  std::vector<Candidate> codes;
  for (std::uint8_t code = 0; code < 8; ++code) {
    // Both phases get the same code, so nearest() works on either list and plain_map can read
    // first.
    codes.push_back({code, code, cielab(light(code))});
  }
  return codes;
}

const Candidate& nearest(const std::vector<Candidate>& candidates,
                         const base::Lab& lab) {
  const Candidate* best = &candidates.front();
  double best_distance = std::numeric_limits<double>::infinity();
  for (const Candidate& candidate : candidates) {
    const double d = delta_e(lab, candidate.lab);
    // The strict comparison keeps the earlier of two equal candidates. A gray of 0.5 is matched
    // equally by the pairs (0,7), (1,6), (2,5) and (3,4), and (0,7) wins because it comes first.
    if (d < best_distance) {
      best = &candidate;
      best_distance = d;
    }
  }
  return *best;
}

// The Lab of each palette color as it is to be shown: as it is on the
// ideal planes, brought into a device's range on a device.
std::vector<base::Lab> ideal_labs(const std::vector<Rgb>& colors) {
  std::vector<base::Lab> labs;
  // The cap at 256 is what keeps the writes in plain_map and dithered_map within their arrays: the
  // last index, 255, fills bytes 510 and 511 of the dithered map.
  for (std::size_t i = 0; i < colors.size() && i < 256; ++i) {
    labs.push_back(cielab(linear_light(colors[i])));
  }
  return labs;
}

std::vector<base::Lab> device_labs(const std::vector<Rgb>& colors,
                                   const Device& device) {
  std::vector<base::Lab> labs;
  for (std::size_t i = 0; i < colors.size() && i < 256; ++i) {
    const indexing::LinearColor c = device.range.bring_in(colors[i]);
    labs.push_back(cielab(LinearRgb{c.r, c.g, c.b}));
  }
  return labs;
}

std::array<std::uint8_t, 256> plain_map(
    const std::vector<base::Lab>& labs,
    const std::vector<Candidate>& candidates) {
  std::array<std::uint8_t, 256> map{};
  for (std::size_t i = 0; i < labs.size(); ++i) {
    map[i] = nearest(candidates, labs[i]).first;
  }
  return map;
}

std::array<std::uint8_t, 512> dithered_map(
    const std::vector<base::Lab>& labs,
    const std::vector<Candidate>& candidates) {
  std::array<std::uint8_t, 512> map{};
  for (std::size_t i = 0; i < labs.size(); ++i) {
    const Candidate& pair = nearest(candidates, labs[i]);
    map[2 * i] = pair.first;
    map[2 * i + 1] = pair.second;
  }
  return map;
}

}  // namespace

std::array<std::uint8_t, 256> plain_colormap(const std::vector<Rgb>& colors) {
  // The ideal planes don't change, so their candidates are computed on the first call and kept. A
  // device's are rebuilt per call, since they depend on its colors.
  static const std::vector<Candidate> candidates = plain_candidates(code_light);
  return plain_map(ideal_labs(colors), candidates);
}

std::array<std::uint8_t, 512> dithered_colormap(
    const std::vector<Rgb>& colors) {
  static const std::vector<Candidate> candidates = pair_candidates(code_light);
  return dithered_map(ideal_labs(colors), candidates);
}

Colormaps device_colormaps(const std::vector<Rgb>& colors,
                           const Device& device) {
  const std::vector<base::Lab> labs = device_labs(colors, device);
  const CodeLight light = device_light(device);
  return {plain_map(labs, plain_candidates(light)),
          dithered_map(labs, pair_candidates(light))};
}

}  // namespace mapping

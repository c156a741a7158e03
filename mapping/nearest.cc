#include "mapping/nearest.h"

#include <cmath>
#include <limits>

#include "separation/color_code.h"

namespace mapping {

namespace {

using Vec3 = std::array<double, 3>;

double srgb_to_linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Björn Ottosson's OKLab, from linear sRGB.
Vec3 oklab(const Vec3& rgb) {
  const double l =
      0.4122214708 * rgb[0] + 0.5363325363 * rgb[1] + 0.0514459929 * rgb[2];
  const double m =
      0.2119034982 * rgb[0] + 0.6806995451 * rgb[1] + 0.1073969566 * rgb[2];
  const double s =
      0.0883024619 * rgb[0] + 0.2817188376 * rgb[1] + 0.6299787005 * rgb[2];
  const double l_ = std::cbrt(l), m_ = std::cbrt(m), s_ = std::cbrt(s);
  return {0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_,
          1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_,
          0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_};
}

// The linear-light color of a code: 0 or 1 per channel (r, g, b).
Vec3 code_linear(std::uint8_t code) {
  const auto channel = [code](separation::ColorCode bit) {
    return (code & bit) ? 1.0 : 0.0;
  };
  return {channel(separation::kRedBit), channel(separation::kGreenBit),
          channel(separation::kBlueBit)};
}

double distance_squared(const Vec3& a, const Vec3& b) {
  const double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

Vec3 palette_oklab(const Rgb& color) {
  return oklab({srgb_to_linear(color.r), srgb_to_linear(color.g),
                srgb_to_linear(color.b)});
}

struct Candidate {
  std::uint8_t first, second;  // phase 0, phase 1
  Vec3 lab;
};

// In tie-breaking order: the earliest of equally near candidates wins.
std::vector<Candidate> pair_candidates() {
  std::vector<Candidate> pairs;
  for (std::uint8_t a = 0; a < 8; ++a) {
    for (std::uint8_t b = a; b < 8; ++b) {
      const Vec3 x = code_linear(a), y = code_linear(b);
      pairs.push_back(
          {a, b,
           oklab({(x[0] + y[0]) / 2, (x[1] + y[1]) / 2, (x[2] + y[2]) / 2})});
    }
  }
  return pairs;
}

std::vector<Candidate> plain_candidates() {
  std::vector<Candidate> codes;
  for (std::uint8_t code = 0; code < 8; ++code) {
    codes.push_back({code, code, oklab(code_linear(code))});
  }
  return codes;
}

const Candidate& nearest(const std::vector<Candidate>& candidates,
                         const Rgb& color) {
  const Vec3 lab = palette_oklab(color);
  const Candidate* best = &candidates.front();
  double best_distance = std::numeric_limits<double>::infinity();
  for (const Candidate& candidate : candidates) {
    const double d = distance_squared(lab, candidate.lab);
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

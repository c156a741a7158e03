// Writes a photograph-like picture as a binary PPM, for sepview's benchmark:
// a sky that brightens toward the horizon and a sun with its glow, hills of
// fractal noise in greens and browns, a lake that mirrors the sky, dark
// trees, and a sensor's grain. The same size gives the same bytes.
//
//   photo_picture WIDTH HEIGHT OUT.ppm
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Smooth noise from a lattice of hashed values, summed over octaves.
class FractalNoise {
 public:
  explicit FractalNoise(unsigned seed) : seed_(seed) {}

  // Each octave has half the weight of the one before, so the weights add up to 63/64 and the sum
  // stays within about -1 to 1. A step of 2.03 instead of 2 keeps the octaves' lattice lines from
  // coinciding away from the origin.
  double at(double x, double y) const {
    double sum = 0, amplitude = 0.5;
    for (int octave = 0; octave < 6; ++octave) {
      sum += amplitude * lattice(x, y);
      x *= 2.03;
      y *= 2.03;
      amplitude *= 0.5;
    }
    return sum;  // about -1 to 1
  }

 private:
  // The same point and seed always give the same value, so neighboring cells agree on the corners
  // they share. The low 24 bits are scaled: 0 gives -1 and 0xFFFFFF gives just about 1.
  double hashed(std::int64_t x, std::int64_t y) const {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15u ^
                      static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Fu ^
                      seed_;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 32;
    return static_cast<double>(h & 0xFFFFFF) / 0x7FFFFF - 1.0;
  }
  double lattice(double x, double y) const {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx);
    const auto iy = static_cast<std::int64_t>(fy);
    const double u = x - fx, v = y - fy;
    // Smoothstep weights have zero slope at 0 and 1, so cells join without a visible crease; u =
    // 0.25 becomes 0.15625.
    const double su = u * u * (3 - 2 * u), sv = v * v * (3 - 2 * v);
    const double top =
        hashed(ix, iy) + su * (hashed(ix + 1, iy) - hashed(ix, iy));
    const double bottom =
        hashed(ix, iy + 1) + su * (hashed(ix + 1, iy + 1) - hashed(ix, iy + 1));
    return top + sv * (bottom - top);
  }

  std::uint64_t seed_;
};

struct Color {
  double r, g, b;
};

// t is not clamped here; callers keep it within 0 to 1, where 0 gives a and 1 gives b.
Color mix(Color a, Color b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Clamping comes first because converting an out-of-range double to a byte is undefined. Adding
// 0.5 rounds, and 255.5 still truncates to 255.
std::uint8_t byte_of(double v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: photo_picture WIDTH HEIGHT OUT.ppm\n", stderr);
    return 2;
  }
  const long width = std::atol(argv[1]), height = std::atol(argv[2]);
  // atol gives 0 for text that is no number, so that is refused here too.
  if (width <= 0 || height <= 0) {
    std::fputs("photo_picture: WIDTH and HEIGHT must be positive\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  std::fprintf(out, "P6\n%ld %ld\n255\n", width, height);
  const FractalNoise hills(1), texture(2), trees(3);
  std::mt19937 grain_source(4);
  std::normal_distribution<double> grain(0, 3);
  // Both axes are scaled by the width, which spans 8 lattice cells, so features keep their
  // proportions whatever the height.
  const double scale = 8.0 / static_cast<double>(width);  // features per width
  const double horizon = 0.45, shore = 0.72;
  const double sun_x = 0.7, sun_y = 0.2;
  std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
  for (long y = 0; y < height; ++y) {
    const double v = static_cast<double>(y) / static_cast<double>(height);
    for (long x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / static_cast<double>(width);
      const double nx = x * scale, ny = y * scale;
      // The height in the sky is a parameter, apart from v, so that the lake can ask for the color
      // at a mirrored height in the same column.
      auto sky_at = [&](double sv) {
        Color sky = mix({40, 90, 190}, {210, 220, 235},
                        std::clamp(sv / horizon, 0.0, 1.0));
        // The vertical offset is converted to widths, which keeps the sun round in a picture that
        // is not square. Within 0.03 widths the added 1.0 saturates the glow to the full sun
        // color.
        const double d = std::hypot(u - sun_x, (sv - sun_y) * height / width);
        const double glow = std::exp(-d * 9) * 0.8 + (d < 0.03 ? 1.0 : 0.0);
        return mix(sky, {255, 240, 200}, std::min(glow, 1.0));
      };
      // The noise is read at a fixed second coordinate, so each column has one ridge height,
      // roughly between 0.27 and 0.47.
      const double ridge = horizon - 0.08 + 0.1 * hills.at(nx * 0.3, 0.5);
      Color c;
      if (v < ridge) {
        c = sky_at(v);
      } else if (v < shore + 0.03 * hills.at(nx * 0.5, 7.0)) {
        const double t = texture.at(nx * 2, ny * 2);
        c = mix({60, 110, 40}, {120, 90, 50}, std::clamp(0.5 + t, 0.0, 1.0));
        // Hills brighten from 0.6 at the ridge to 1.1 at the shore. The ridge stays well above the
        // shore, so the divisor cannot reach zero.
        const double shade = 0.6 + 0.5 * (v - ridge) / (shore - ridge);
        c = {c.r * shade, c.g * shade, c.b * shade};
        if (trees.at(nx * 1.5, ny * 1.5) > 0.25) c = mix(c, {20, 45, 20}, 0.8);
      } else {
        // The sky upside down, from the horizon up, broken by ripples.
        const double ripple = 0.04 * texture.at(nx * 4, ny * 16);
        // Without ripple this is 0.35 at the shore and falls to 0 near v = 0.94; below that the
        // max holds the color at the top of the sky.
        const double mirrored = horizon - 0.1 - 1.6 * (v - shore) + ripple;
        c = mix(sky_at(std::max(0.0, mirrored)), {20, 50, 70}, 0.35);
      }
      // Separate statements fix the order of the random draws, red, green, then blue, which a
      // repeatable picture depends on.
      row[3 * x] = byte_of(c.r + grain(grain_source));
      row[3 * x + 1] = byte_of(c.g + grain(grain_source));
      row[3 * x + 2] = byte_of(c.b + grain(grain_source));
    }
    if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) {
      std::perror(argv[3]);
      return 1;
    }
  }
  // Buffered bytes may be written only at the close, so a full disk can first show up here.
  if (std::fclose(out) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}

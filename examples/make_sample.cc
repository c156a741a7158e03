// Writes the sample: FRACTAL.DAT, a 512 x 384 picture of the Mandelbrot set
// whose color index is the escape time, and a COLORMAP and a BIGCOLOR for
// it. Integer arithmetic only, so every machine writes the same bytes.
//
//   make_sample DIR
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 384;
constexpr int kMaxIterations = 255;
constexpr int kFractionBits = 24;
constexpr std::int64_t kOne = std::int64_t{1} << kFractionBits;

// Escape time of c = (cx, cy) in fixed point, or 0 inside the set.
std::uint8_t escape_time(std::int64_t cx, std::int64_t cy) {
  std::int64_t x = 0, y = 0;
  for (int i = 1; i <= kMaxIterations; ++i) {
    const std::int64_t xx = (x * x) >> kFractionBits;
    const std::int64_t yy = (y * y) >> kFractionBits;
    if (xx + yy > 4 * kOne) return static_cast<std::uint8_t>(i);
    y = ((2 * x * y) >> kFractionBits) + cy;
    x = xx - yy + cx;
  }
  return 0;
}

std::vector<std::uint8_t> fractal() {
  std::vector<std::uint8_t> picture;
  picture.reserve(kWidth * kHeight);
  const std::int64_t left = -2 * kOne - kOne / 4, top = kOne * 9 / 8;
  const std::int64_t step = (kOne * 3) / kWidth;  // 3 units across
  for (int row = 0; row < kHeight; ++row) {
    for (int column = 0; column < kWidth; ++column) {
      picture.push_back(escape_time(left + column * step, top - row * step));
    }
  }
  return picture;
}

// Codes (blue 1, red 2, green 4) in an order of rising brightness, so that
// neighboring escape times get neighboring colors.
constexpr std::array<std::uint8_t, 8> kRamp = {0, 1, 3, 2, 6, 4, 5, 7};

// The set is black; escape times cycle through the seven other colors.
std::vector<std::uint8_t> plain_colormap() {
  std::vector<std::uint8_t> map(256);
  for (int i = 1; i < 256; ++i) map[i] = kRamp[1 + (i - 1) / 2 % 7];
  return map;
}

// Between each two neighboring colors of the ramp, a checkerboard of both.
std::vector<std::uint8_t> dithered_colormap() {
  std::vector<std::uint8_t> map(512);
  for (int i = 1; i < 256; ++i) {
    const int step = (i - 1) % 14;  // 0 to 13: pure, mix, pure, mix, ...
    const int low = 1 + step / 2;
    const int high = step % 2 ? 1 + (low % 7) : low;
    map[2 * i] = kRamp[low];
    map[2 * i + 1] = kRamp[high];
  }
  return map;
}

bool write_file(const std::string& name, const std::vector<std::uint8_t>& b) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(b.data(), 1, b.size(), file) == b.size();
  return (std::fclose(file) == 0) && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_sample DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  for (const auto& [name, bytes] :
       {std::pair{"FRACTAL.DAT", fractal()},
        std::pair{"COLORMAP", plain_colormap()},
        std::pair{"BIGCOLOR", dithered_colormap()}}) {
    if (!write_file(dir + "/" + name, bytes)) {
      std::fprintf(stderr, "make_sample: can't write %s/%s\n", dir.c_str(),
                   name);
      return 1;
    }
  }
  return 0;
}

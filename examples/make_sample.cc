// Writes the sample: FRACTAL.DAT, a 512 x 384 picture of the Mandelbrot set
// whose color index is the escape time, and FRACTAL.gpl, the GIMP palette
// it is drawn with (sepmap makes its COLORMAP and BIGCOLOR). Integer
// arithmetic only, so every machine writes the same bytes.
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

// The palette the picture is drawn with: the set is black, and escape
// times run through a cycle of key colors, blending from each to the next
// over four indices.
constexpr int kKeys[][3] = {
    {0, 0, 40},    {0, 0, 200},     {0, 140, 255},   {0, 255, 200},
    {0, 200, 0},   {180, 255, 120}, {255, 255, 255}, {255, 255, 0},
    {255, 140, 0}, {255, 0, 0},     {200, 0, 120},   {120, 0, 160},
};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr int kSteps = 4;

std::string palette() {
  std::string text = "GIMP Palette\nName: Fractal\nColumns: 16\n#\n";
  text += "  0   0   0\tinside\n";
  for (int i = 1; i < 256; ++i) {
    const int key = (i - 1) / kSteps % kKeyCount;
    const int step = (i - 1) % kSteps;
    const int* from = kKeys[key];
    const int* to = kKeys[(key + 1) % kKeyCount];
    char line[32];
    std::snprintf(line, sizeof line, "%3d %3d %3d\tescape %d\n",
                  from[0] + (to[0] - from[0]) * step / kSteps,
                  from[1] + (to[1] - from[1]) * step / kSteps,
                  from[2] + (to[2] - from[2]) * step / kSteps, i);
    text += line;
  }
  return text;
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
  const std::string text = palette();
  for (const auto& [name, bytes] :
       {std::pair{"FRACTAL.DAT", fractal()},
        std::pair{"FRACTAL.gpl",
                  std::vector<std::uint8_t>(text.begin(), text.end())}}) {
    if (!write_file(dir + "/" + name, bytes)) {
      std::fprintf(stderr, "make_sample: can't write %s/%s\n", dir.c_str(),
                   name);
      return 1;
    }
  }
  return 0;
}

// Writes the chart for measuring a plane device: CHART.DAT, a picture of
// one color index a byte whose index i is code i, and CHART.gpl, the eight
// ideal plane colors in code order, from which sepmap makes the COLORMAP
// that maps each index to its own code.
//
// The top half holds the eight colors as large patches, in code order
// (black, blue, red, magenta, green, cyan, yellow, white) left to right,
// four a row; the bottom half the 28 checkerboard pairs of two colors as
// smaller ones, seven a row, in the order (0, 1), (0, 2) ... (6, 7). Every
// patch is inset in its cell by a black margin, so that a photograph's
// blur leaves each patch's middle its own.
//
//   make_chart DIR [WIDTH HEIGHT]   (default 512 x 384)
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Cell {
  int left, top, width, height;
};

// Cell n of a grid of `columns` x `rows` over the area from `top`, `height`
// rows tall.
Cell grid_cell(int n, int columns, int rows, int width, int top, int height) {
  const int column = n % columns, row = n / columns;
  const int left = column * width / columns, right = (column + 1) * width / columns;
  const int upper = top + row * height / rows;
  const int lower = top + (row + 1) * height / rows;
  return {left, upper, right - left, lower - upper};
}

void fill(std::vector<std::uint8_t>& picture, int width, Cell cell, int first,
          int second) {
  const int margin = std::max(2, std::min(cell.width, cell.height) / 8);
  for (int y = cell.top + margin; y < cell.top + cell.height - margin; ++y) {
    for (int x = cell.left + margin; x < cell.left + cell.width - margin; ++x) {
      picture[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>((x + y) % 2 == 0 ? first : second);
    }
  }
}

std::vector<std::uint8_t> chart(int width, int height) {
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height, 0);
  const int half = height / 2;
  for (int code = 0; code < 8; ++code) {
    fill(picture, width, grid_cell(code, 4, 2, width, 0, half), code, code);
  }
  int n = 0;
  for (int a = 0; a < 8; ++a) {
    for (int b = a + 1; b < 8; ++b) {
      fill(picture, width, grid_cell(n++, 7, 4, width, half, height - half), a,
           b);
    }
  }
  return picture;
}

std::string palette() {
  return "GIMP Palette\nName: Chart\n#\n"
         "  0   0   0\tblack\n  0   0 255\tblue\n255   0   0\tred\n"
         "255   0 255\tmagenta\n  0 255   0\tgreen\n  0 255 255\tcyan\n"
         "255 255   0\tyellow\n255 255 255\twhite\n";
}

// Written beside `name` and renamed over it only when complete, so that a
// failed run leaves an old chart as it was; false with errno set.
bool write_file(const std::string& name, const std::vector<std::uint8_t>& b) {
  const std::string temporary = name + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(b.data(), 1, b.size(), file) == b.size();
  const int write_error = errno;
  if (std::fclose(file) != 0 || !written) {
    if (!written) errno = write_error;
    const int error = errno;
    std::remove(temporary.c_str());
    errno = error;
    return false;
  }
  if (std::rename(temporary.c_str(), name.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    errno = error;
    return false;
  }
  return true;
}

// 16 (room for a patch's margin in every cell) to 16384, the most a side
// of the planes' picture may have for sepindex's pixel limit.
bool size_of(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 16 || v > 16384) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 512, height = 384;
  if ((argc != 2 && argc != 4) ||
      (argc == 4 && (!size_of(argv[2], width) || !size_of(argv[3], height)))) {
    std::fputs("usage: make_chart DIR [WIDTH HEIGHT]\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const std::string text = palette();
  for (const auto& [name, bytes] :
       {std::pair{"CHART.DAT", chart(width, height)},
        std::pair{"CHART.gpl",
                  std::vector<std::uint8_t>(text.begin(), text.end())}}) {
    if (!write_file(dir + "/" + name, bytes)) {
      std::fprintf(stderr, "make_chart: can't write %s/%s: %s\n", dir.c_str(),
                   name, std::strerror(errno));
      return 1;
    }
  }
  return 0;
}

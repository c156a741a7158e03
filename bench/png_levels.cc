// sepview's PNG at every zlib level and strategy, for choosing one: the
// planes of DIR in rows of WIDTH, read once by sepview's own reader, made
// into rows of codes here pixel by pixel (apart from sepview's table) and
// encoded in memory as sepview encodes them (4 bits a pixel, the palette
// in code order, no filter) at levels 1 to 9 with zlib's default strategy
// and with Z_RLE, each REPEATS times. Prints a line each: the strategy
// ("default" or "rle"), the level, the PNG's bytes and the median seconds
// of encoding, and writes PREFIX-STRATEGY-LEVEL.png, which
// bench/view_runs.py compares with sepview's own PNG.
//
//   png_levels DIR WIDTH REPEATS PREFIX
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/color_code.h"
#include "view/plane_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void no_flush(png_structp) {}

// False when libpng fails.
bool encode(const std::vector<Bytes>& rows, std::uint32_t width, int level,
            int strategy, Bytes& out) {
  out.clear();
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) return false;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append, no_flush);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, width, static_cast<std::uint32_t>(rows.size()), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[8];
  for (unsigned code = 0; code < 8; ++code) {
    const auto full = [&](base::ColorCode bit) {
      return static_cast<png_byte>(code & bit ? 255 : 0);
    };
    palette[code] = {full(base::kRedBit), full(base::kGreenBit),
                     full(base::kBlueBit)};
  }
  png_set_PLTE(png, info, palette, 8);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, level);
  png_set_compression_strategy(png, strategy);
  png_write_info(png, info);
  for (const Bytes& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Pixel i's code in nibble i, the first in the high nibble; an odd row's
// last low nibble 0.
Bytes codes_of(const view::PlaneRow& row) {
  Bytes codes((row.width + 1) / 2);
  for (std::size_t i = 0; i < row.width; ++i) {
    const auto bit = [&](std::size_t p) {
      return (row.planes[p][i / 8] >> (7 - i % 8)) & 1;
    };
    const unsigned code = bit(0) * base::kRedBit | bit(1) * base::kGreenBit |
                          bit(2) * base::kBlueBit;
    codes[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? code << 4 : code);
  }
  return codes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: png_levels DIR WIDTH REPEATS PREFIX\n", stderr);
    return 2;
  }
  const std::size_t width = std::strtoul(argv[2], nullptr, 10);
  const int repeats = std::atoi(argv[3]);
  if (width == 0 || repeats <= 0) {
    std::fputs("png_levels: WIDTH and REPEATS must be positive\n", stderr);
    return 2;
  }
  view::PlaneReader planes;
  if (base::Status s = planes.open(argv[1], width); !s.is_ok()) {
    std::fputs(s.line().c_str(), stderr);
    return 1;
  }
  std::vector<Bytes> rows((planes.pixels() + width - 1) / width);
  for (Bytes& row : rows) {
    view::PlaneRow planes_row;
    if (base::Status s = planes.next_row(planes_row); !s.is_ok()) {
      std::fputs(s.line().c_str(), stderr);
      return 1;
    }
    row = codes_of(planes_row);
  }
  const struct {
    const char* name;
    int strategy;
  } strategies[] = {{"default", Z_DEFAULT_STRATEGY}, {"rle", Z_RLE}};
  for (const auto& [strategy_name, strategy] : strategies) {
    for (int level = 1; level <= 9; ++level) {
      std::vector<double> seconds;
      Bytes png;
      for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        if (!encode(rows, static_cast<std::uint32_t>(width), level, strategy,
                    png)) {
          std::fputs("png_levels: libpng failed\n", stderr);
          return 1;
        }
        seconds.push_back(std::chrono::duration<double>(
                              std::chrono::steady_clock::now() - start)
                              .count());
      }
      std::sort(seconds.begin(), seconds.end());
      std::printf("%s %d %zu %.4f\n", strategy_name, level, png.size(),
                  seconds[seconds.size() / 2]);
      const std::string name = std::string(argv[4]) + "-" + strategy_name +
                               "-" + std::to_string(level) + ".png";
      std::FILE* out = std::fopen(name.c_str(), "wb");
      if (out == nullptr ||
          std::fwrite(png.data(), 1, png.size(), out) != png.size() ||
          std::fclose(out) != 0) {
        std::perror(name.c_str());
        return 1;
      }
    }
  }
  return 0;
}

// The floor of reading a PNG: libpng's own row loop, as an application that
// only needs the pixels writes it. The file is read whole into memory, as
// sepindex reads it, and handed to libpng from there; every row goes
// through the transformations sepindex asks for (palette, low bit depths
// and tRNS expanded, 16 bits scaled to 8, gray spread to RGB) into one row
// buffer, and a sum of each row's first byte is printed, so that no row
// can go undecoded. libpng's checks (CRCs, Adler-32) stay as sepindex has
// them. Interlaced files are refused: their passes are another loop.
//
//   png_row_loop FILE.png
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Source {
  const std::vector<unsigned char>* bytes;
  std::size_t at = 0;
};

void read_from_memory(png_structp png, png_bytep data, png_size_t size) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (size > source->bytes->size() - source->at) png_error(png, "truncated");
  std::memcpy(data, source->bytes->data() + source->at, size);
  source->at += size;
}

bool read_file(const char* name, std::vector<unsigned char>& bytes) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  unsigned char chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  const bool read = std::ferror(file) == 0;
  return std::fclose(file) == 0 && read;
}

// Every row through libpng, the sum of their first bytes in `sum`; false
// when libpng fails. Nothing here has a destructor for libpng's longjmp
// to skip; the row buffer is the caller's.
bool read_rows(png_structp png, png_infop info, Source& source,
               std::vector<png_byte>& row, unsigned long& sum) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &source, read_from_memory);
  png_read_info(png, info);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    png_error(png, "an interlaced PNG");
  }
  png_set_expand(png);
  png_set_scale_16(png);
  if ((png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0) {
    png_set_gray_to_rgb(png);
  }
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  const png_uint_32 height = png_get_image_height(png, info);
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    sum += row[0];
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: png_row_loop FILE.png\n", stderr);
    return 2;
  }
  std::vector<unsigned char> bytes;
  if (!read_file(argv[1], bytes)) {
    std::perror(argv[1]);
    return 1;
  }
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) return 1;
  Source source{&bytes};
  std::vector<png_byte> row;
  unsigned long sum = 0;
  const bool read = read_rows(png, info, source, row, sum);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) return 1;
  std::printf("%lu\n", sum);
  return 0;
}

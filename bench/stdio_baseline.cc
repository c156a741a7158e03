// The byte-at-a-time baseline: the plain conversion done one pixel at a
// time through stdio, with getc and putc, as the simplest program would.
//
//   stdio_baseline COLORMAP PICTURE
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: stdio_baseline COLORMAP PICTURE\n", stderr);
    return 2;
  }
  unsigned char map[256] = {};
  std::FILE* mapfile = std::fopen(argv[1], "rb");
  if (mapfile == nullptr) return 1;
  // Just the first 256 bytes of COLORMAP count; a shorter one ends the program with 1 before any
  // plane is created.
  const size_t records = std::fread(map, 1, sizeof map, mapfile);
  std::fclose(mapfile);
  if (records != sizeof map) return 1;
  std::FILE* picture = std::fopen(argv[2], "rb");
  std::FILE* red = std::fopen("RED", "wb");
  std::FILE* blue = std::fopen("BLUE", "wb");
  std::FILE* green = std::fopen("GREEN", "wb");
  if (!picture || !red || !blue || !green) return 1;
  unsigned r = 0, g = 0, b = 0;
  // An int, so that EOF stays apart from the byte 255, which is a valid index.
  int bit = 7, c;
  while ((c = std::getc(picture)) != EOF) {
    // The first of eight pixels takes bit 7: code 5 there puts 0x80 into b and g and leaves r
    // alone.
    const unsigned code = map[c], mask = 1u << bit;
    if (code & 1) b |= mask;
    if (code & 2) r |= mask;
    if (code & 4) g |= mask;
    if (bit-- == 0) {
      std::putc(static_cast<int>(r), red);
      std::putc(static_cast<int>(b), blue);
      std::putc(static_cast<int>(g), green);
      r = g = b = 0;
      bit = 7;
    }
  }
  // A last byte not yet full: 10 pixels make two bytes a plane, the second with its low six bits
  // 0.
  if (bit != 7) {
    std::putc(static_cast<int>(r), red);
    std::putc(static_cast<int>(b), blue);
    std::putc(static_cast<int>(g), green);
  }
  std::fclose(picture);
  const bool closed = std::fclose(red) == 0 && std::fclose(blue) == 0 &&
                      std::fclose(green) == 0;
  return closed ? 0 : 1;
}

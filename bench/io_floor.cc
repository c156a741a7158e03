// The I/O floor a converter is measured against: reads the picture in 1 MiB
// blocks and writes the first eighth of each block to RED, GREEN and BLUE,
// computing nothing.
//
//   io_floor PICTURE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

bool write_all(int fd, const unsigned char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: io_floor PICTURE\n", stderr);
    return 2;
  }
  const int picture = open(argv[1], O_RDONLY);
  int planes[3];
  const char* names[3] = {"RED", "GREEN", "BLUE"};
  for (int i = 0; i < 3; ++i) {
    planes[i] = open(names[i], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (planes[i] < 0) return 1;
  }
  if (picture < 0) return 1;
  std::vector<unsigned char> block(1 << 20);
  for (;;) {
    const ssize_t got = read(picture, block.data(), block.size());
    if (got < 0) return 1;
    if (got == 0) break;
    for (int plane : planes) {
      if (!write_all(plane, block.data(), static_cast<size_t>(got) / 8))
        return 1;
    }
  }
  for (int plane : planes) {
    if (close(plane) != 0) return 1;
  }
  return close(picture) == 0 ? 0 : 1;
}

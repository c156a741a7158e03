// The I/O floor a converter is measured against: the fastest honest
// program that reads the picture and writes three eighths of it. It reads
// the picture into a page-aligned 1 MiB block and, every eighth block,
// writes 1 MiB of it to RED, BLUE and GREEN, computing nothing: the same
// calls, of the same sizes, as the converters make. (Writing an eighth of
// every block instead, 128 KiB at a time, took 1.07 to 1.09 times as
// long.) Every call is checked and retried as the converters' are, so that
// the floor does no less than they must.
//
//   io_floor PICTURE
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kBlock = size_t{1} << 20;
constexpr size_t kBlocksPerWrite = 8;

// Says what failed and gives the exit status of a failure.
int failed(const char* what) {
  std::fprintf(stderr, "io_floor: %s: %s\n", what, std::strerror(errno));
  return 1;
}

// Fills the block unless the file ends first; -1 after a read error.
ssize_t read_block(int fd, unsigned char* block) {
  size_t filled = 0;
  while (filled < kBlock) {
    const ssize_t got = read(fd, block + filled, kBlock - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    filled += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(filled);
}

bool write_all(int fd, const unsigned char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Gives the exit status.
int copy_eighths(int picture, const int planes[3], unsigned char* block) {
  size_t waiting = 0;  // plane bytes the blocks read so far would have made
  size_t blocks = 0;
  for (;;) {
    const ssize_t got = read_block(picture, block);
    if (got < 0) return failed("read");
    const bool last = static_cast<size_t>(got) < kBlock;
    waiting += (static_cast<size_t>(got) + 7) / 8;
    if (++blocks == kBlocksPerWrite || last) {
      for (int i = 0; i < 3; ++i) {
        if (!write_all(planes[i], block, waiting)) return failed("write");
      }
      waiting = 0;
      blocks = 0;
    }
    if (last) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: io_floor PICTURE\n", stderr);
    return 2;
  }
  // Resident, zeroed pages of their own, as the converters' blocks are.
  void* block = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (block == MAP_FAILED) return failed("allocate");
  const int picture = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (picture < 0) return failed("open picture");
  int planes[3];
  const char* names[3] = {"RED", "BLUE", "GREEN"};
  for (int i = 0; i < 3; ++i) {
    planes[i] = open(names[i], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (planes[i] < 0) return failed("open plane");
  }
  if (const int status =
          copy_eighths(picture, planes, static_cast<unsigned char*>(block));
      status != 0) {
    return status;
  }
  for (const int plane : planes) {
    if (close(plane) != 0) return failed("close plane");
  }
  close(picture);
  munmap(block, kBlock);
  return 0;
}

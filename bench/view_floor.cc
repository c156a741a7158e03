// The floor sepview's PPM is measured against: the fastest honest program
// that reads the three planes and writes as many bytes as sepview's PPM of
// them, computing nothing. It reads each plane in 1 MiB blocks and writes
// 1 MiB at a time from one buffer; to a FILE it does what a complete,
// synced replacement needs, as sepview does it (a new temporary beside it,
// written, synced and closed; an old FILE kept by a second link, so that
// its blocks are freed only after the folder's sync; the rename over FILE,
// the folder synced, the link removed), on standard output only the
// writes. Every call is checked and retried on EINTR.
//
//   view_floor DIR WIDTH [FILE]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

int failed(const char* what) {
  std::fprintf(stderr, "view_floor: %s: %s\n", what, std::strerror(errno));
  return 1;
}

bool write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Reads the rest of `fd` in blocks; false after a read error.
bool read_through(int fd, std::uint8_t* block, std::uint64_t& total) {
  for (;;) {
    const ssize_t got = read(fd, block, kBlock);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    total += static_cast<std::uint64_t>(got);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: view_floor DIR WIDTH [FILE]\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const std::uint64_t width = std::strtoull(argv[2], nullptr, 10);
  if (width == 0) {
    std::fputs("view_floor: WIDTH must be positive\n", stderr);
    return 2;
  }
  std::vector<std::uint8_t> block(kBlock);
  std::uint64_t plane_bytes = 0;
  for (const char* name : {"RED", "GREEN", "BLUE"}) {
    const int fd = open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed("open plane");
    plane_bytes = 0;
    if (!read_through(fd, block.data(), plane_bytes)) return failed("read");
    close(fd);
  }
  const std::uint64_t height = (8 * plane_bytes + width - 1) / width;
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::uint64_t left = header.size() + 3 * width * height;

  std::string temporary;
  int out = STDOUT_FILENO;
  if (argc == 4) {
    temporary = std::string(argv[3]) + ".floor";
    out =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) return failed("create");
  }
  while (left > 0) {
    const std::size_t size =
        left < kBlock ? static_cast<std::size_t>(left) : kBlock;
    if (!write_all(out, block.data(), size)) return failed("write");
    left -= size;
  }
  if (argc == 4) {
    if (fsync(out) != 0) return failed("fsync");
    if (close(out) != 0) return failed("close");
    const std::string old_file = std::string(argv[3]) + ".old";
    const bool had_old = link(argv[3], old_file.c_str()) == 0;
    if (!had_old && errno != ENOENT) return failed("link");
    if (rename(temporary.c_str(), argv[3]) != 0) return failed("rename");
    const std::string folder =
        std::string(argv[3]).find('/') == std::string::npos
            ? "."
            : std::string(argv[3]).substr(0, std::string(argv[3]).rfind('/'));
    const int folder_fd =
        open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0 || fsync(folder_fd) != 0) return failed("sync folder");
    close(folder_fd);
    if (had_old && unlink(old_file.c_str()) != 0) return failed("unlink");
  }
  return 0;
}

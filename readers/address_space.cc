/*
 * Compares a caller's byte count with what RLIMIT_AS leaves beside the pages already mapped, and
 * sizes a thread's stack from RLIMIT_STACK. Nothing is reserved, so the answer holds only for the
 * moment of the call.
 */
#include "address_space.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "picture/failure.h"

namespace indexing {

namespace {

// The bytes the process has mapped: the first field of /proc/self/statm,
// in pages.
std::optional<std::uint64_t> mapped_bytes() {
  int fd;
  do {
    fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  char text[128];
  ssize_t got;
  do {
    // One byte is held back for the terminator strtoull needs.
    got = read(fd, text, sizeof text - 1);
  } while (got < 0 && errno == EINTR);
  close(fd);  // read-only: nothing its failure could lose
  if (got <= 0) return std::nullopt;
  text[got] = '\0';
  char* end = nullptr;
  const unsigned long long pages = std::strtoull(text, &end, 10);
  const long page = sysconf(_SC_PAGESIZE);
  // No digits leave `end` at `text`; a sysconf failure is -1, which the cast would make huge.
  if (end == text || page <= 0) return std::nullopt;
  return std::uint64_t{pages} * static_cast<std::uint64_t>(page);
}

}  // namespace

base::Status check_address_space(const std::string& name,
                                 std::uint64_t bytes) {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return base::Status::ok();
  }
  const std::optional<std::uint64_t> mapped = mapped_bytes();
  if (!mapped) return base::Status::ok();
  const std::uint64_t most = limit.rlim_cur;
  // Testing `mapped` first keeps the subtraction from wrapping: with a limit of 100 and 70 mapped,
  // 30 more fit and 31 are refused.
  if (*mapped > most || bytes > most - *mapped) return out_of_memory(name);
  return base::Status::ok();
}

std::uint64_t thread_stack_bytes() {
  constexpr std::uint64_t kGlibcDefault = std::uint64_t{2} << 20;
  rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY) {
    return kGlibcDefault;
  }
  return limit.rlim_cur;
}

}  // namespace indexing

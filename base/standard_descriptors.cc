#include "base/standard_descriptors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>

namespace base {

namespace {

// Puts the placeholder on `fd`, the lowest free number.
bool hold(int fd) {
  // socket gives the lowest free number, which is `fd`: those below it are
  // open by now.
  if (::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) != fd) return false;
  // An O_PATH descriptor of the socket takes its place: reading or writing
  // it fails with EBADF, and opening its name fails as opening a socket
  // does.
  assert(fd >= 0 && fd <= 2);
  // Made without allocating: the program has not yet taken its memory.
  char name[] = "/proc/self/fd/0";
  name[sizeof name - 2] = static_cast<char>('0' + fd);
  const int path = ::open(name, O_PATH | O_CLOEXEC);
  if (path < 0) return false;
  // dup2 puts the copy in the socket's place, without the close-on-exec
  // flag, as a standard descriptor has none.
  const bool placed = ::dup2(path, fd) == fd;
  static_cast<void>(::close(path));  // a copy stays at `fd`: nothing lost
  return placed;
}

}  // namespace

bool hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    if (errno != EBADF || !hold(fd)) return false;
  }
  return true;
}

}  // namespace base

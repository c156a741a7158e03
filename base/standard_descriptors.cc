#include "base/standard_descriptors.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>

namespace base {

bool hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    if (errno != EBADF) return false;
    // socket gives the lowest free number, which is `fd`: those below it
    // are open by now. A stream socket that is never connected fails every
    // read and write at once, without blocking or raising SIGPIPE.
    if (::socket(AF_UNIX, SOCK_STREAM, 0) != fd) return false;
  }
  return true;
}

}  // namespace base

#include "base/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/retry.h"

namespace base {

bool hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    if (errno != EBADF) return false;
    // open gives the lowest free number, which is `fd`: those below it are
    // open by now.
    const int null = retry_interrupted(
        [&] { return ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY); });
    if (null != fd) return false;
  }
  return true;
}

}  // namespace base

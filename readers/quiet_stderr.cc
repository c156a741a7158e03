#include "quiet_stderr.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/call_result.h"
#include "picture/failure.h"

namespace indexing {

namespace {

// The anonymous file and the user's descriptor 2, made on the first start
// and kept, close-on-exec, until the process ends: a run reads one
// picture, and a reader then makes no file call of its own that could
// fail (tests/companion_fault_test.cc holds the readers to that).
int quiet_fd = -1, user_fd = -1;

base::CallResult lead_stderr_to(int fd) {
  // EBUSY: another thread's open(2) is taking descriptor 2 just now.
  int got;
  do {
    got = dup2(fd, STDERR_FILENO);
  } while (got < 0 && (errno == EINTR || errno == EBUSY));
  return got < 0 ? base::CallResult::of_errno() : base::CallResult::ok();
}

// Descriptor 2 set aside, then put back.
class QuietStderr {
 public:
  QuietStderr() = default;
  // Puts descriptor 2 back, if stop() was not called.
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // Leads descriptor 2 to the anonymous file. On a failure it is as it
  // was, and the library may then be heard.
  base::CallResult start();
  // Puts descriptor 2 back; a failure leaves it leading to the anonymous
  // file.
  base::CallResult stop();

 private:
  bool started_ = false;
};

QuietStderr::~QuietStderr() {
  if (started_) (void)stop();
}

base::CallResult QuietStderr::start() {
  std::fflush(stderr);
  if (quiet_fd < 0) {
    quiet_fd = memfd_create("sepindex-library-messages", MFD_CLOEXEC);
    if (quiet_fd < 0) return base::CallResult::of_errno();
  }
  if (user_fd < 0) {
    user_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (user_fd < 0) return base::CallResult::of_errno();
  }
  if (base::CallResult led = lead_stderr_to(quiet_fd); !led.is_ok()) {
    return led;
  }
  started_ = true;
  return base::CallResult::ok();
}

base::CallResult QuietStderr::stop() {
  if (!started_) return base::CallResult::ok();
  if (base::CallResult back = lead_stderr_to(user_fd); !back.is_ok()) {
    return back;
  }
  started_ = false;
  return base::CallResult::ok();
}

}  // namespace

base::Status decode_quietly(const std::string& name,
                            const std::function<base::Status()>& decode) {
  QuietStderr quiet;
  (void)quiet.start();
  const base::Status decoded = decode();
  if (const base::CallResult back = quiet.stop(); !back.is_ok()) {
    return picture_failure(name, "can't put back standard error: " +
                                     back.reason());
  }
  return decoded;
}

}  // namespace indexing

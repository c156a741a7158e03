#include "base/program_start.h"

#include <signal.h>

#include <cassert>

#include "base/standard_descriptors.h"

namespace base {

namespace {

// Ignores SIGXFSZ where it still has its default action.
void let_writes_past_the_size_limit_fail() {
  struct sigaction previous;
  if (::sigaction(SIGXFSZ, nullptr, &previous) != 0 ||
      (previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) {
    return;
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  // sigaction fails only for a signal that cannot be caught.
  [[maybe_unused]] const int set = ::sigaction(SIGXFSZ, &ignore, nullptr);
  assert(set == 0);
}

}  // namespace

bool start_program() {
  let_writes_past_the_size_limit_fail();
  return hold_standard_descriptors();
}

}  // namespace base

// Repeats a system call that a signal interrupted.
//
// A call interrupted before it did anything fails with EINTR and is safe to
// make again; every other outcome is the caller's to check.
#pragma once

#include <cerrno>

namespace base {

// Calls `call` until it returns something other than -1 with errno EINTR,
// and gives that result.
template <typename Call>
auto retry_interrupted(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace base

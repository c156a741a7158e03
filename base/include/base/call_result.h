// What a system call, or a step made of several, gave: success, or the
// errno of the call that failed. The errno is taken at once, where the call
// fails, so that the calls made on the way out (a close, the removal of a
// temporary) cannot change the cause a message gives.
#pragma once

#include <cassert>
#include <cerrno>
#include <string>

namespace base {

class [[nodiscard]] CallResult {
 public:
  static CallResult ok() { return CallResult(0); }
  // The errno that the call that just failed left.
  static CallResult of_errno() { return failure(errno); }
  static CallResult failure(int error) {
    assert(error != 0);
    return CallResult(error);
  }

  bool is_ok() const { return error_ == 0; }
  // The errno; 0 after success.
  int error() const { return error_; }
  // The system's words for it, as err(3) appends them: "No space left on
  // device".
  std::string reason() const;

 private:
  explicit CallResult(int error) : error_(error) {}

  int error_;
};

}  // namespace base

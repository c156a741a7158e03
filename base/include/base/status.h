// The outcome of one step of a run: success, or the one line (with its
// newline) that tells the user what failed. Failures travel back to the
// program entry as values; only the entry prints them and picks the status.
#pragma once

#include <cassert>
#include <string>
#include <utility>

#include "base/call_result.h"

namespace base {

class Status {
 public:
  static Status ok() { return Status(); }
  static Status failure(std::string line) {
    assert(!line.empty() && line.back() == '\n');
    return Status(std::move(line));
  }
  // The line "WHAT: REASON" of a step that failed because a system call
  // did, the reason in the system's words, as err(3) writes it.
  static Status failure(std::string what, const CallResult& cause) {
    assert(!cause.is_ok() && !what.empty() && what.back() != '\n');
    return Status(std::move(what) + ": " + cause.reason() + "\n");
  }

  bool is_ok() const { return line_.empty(); }
  const std::string& line() const { return line_; }

 private:
  Status() = default;
  explicit Status(std::string line) : line_(std::move(line)) {}

  std::string line_;  // empty exactly when the step succeeded
};

}  // namespace base

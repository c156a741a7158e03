// The outcome of one step of a run: success, or the one line (with its
// newline) that tells the user what failed. Failures travel back to the
// program entry as values; only the entry prints them and picks the status.
#pragma once

#include <cassert>
#include <string>
#include <utility>

namespace base {

class Status {
 public:
  static Status ok() { return Status(); }
  static Status failure(std::string line) {
    assert(!line.empty() && line.back() == '\n');
    return Status(std::move(line));
  }

  bool is_ok() const { return line_.empty(); }
  const std::string& line() const { return line_; }

 private:
  Status() = default;
  explicit Status(std::string line) : line_(std::move(line)) {}

  std::string line_;  // empty exactly when the step succeeded
};

}  // namespace base

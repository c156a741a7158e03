/*
 * Lets "-" stand for standard input, both in opening an input and in naming it to the user.
 */
#include "base/input_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace base {

std::string input_label(const std::string& name) {
  return name == "-" ? "standard input" : name;
}

CallResult open_input(const std::string& name, File& file) {
  if (name != "-") return file.open_for_reading(name);
  // A duplicate, so that closing it leaves descriptor 0 open; the two share one read position.
  const int copy = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return CallResult::of_errno();
  file = File::adopt(copy);
  return CallResult::ok();
}

}  // namespace base

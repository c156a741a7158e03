/*
 * Opens inputs, "-" being standard input, and records each one's identity and label, by which
 * ReplacedFiles::create refuses to write over it.
 */
#include "base/input_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace base {

namespace {

std::vector<OpenedInput>& inputs() {
  static std::vector<OpenedInput> opened;
  return opened;
}

CallResult open_named(const std::string& name, File& file) {
  if (name != "-") return file.open_for_reading(name);
  // A duplicate, so that closing `file` leaves descriptor 0 open; both share one read position.
  const int copy = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return CallResult::of_errno();
  file = File::adopt(copy);
  return CallResult::ok();
}

}  // namespace

std::string input_label(const std::string& name) {
  return name == "-" ? "standard input" : name;
}

CallResult open_input(const std::string& name, File& file) {
  if (const CallResult r = open_named(name, file); !r.is_ok()) return r;
  FileIdentity identity;
  if (const CallResult r = file.identify(identity); !r.is_ok()) {
    file = File();  // only read: closing it loses nothing
    return r;
  }
  inputs().push_back({identity, input_label(name)});
  return CallResult::ok();
}

// A later open_input can move the elements: keep no pointer to one across it.
const std::vector<OpenedInput>& opened_inputs() { return inputs(); }

}  // namespace base

/*
 * Opens the named input and reads it whole into the caller's vector, turning a failed open, a
 * failed read or an input over the limit into a Status that names the input by its label.
 */
#include "indexing/input.h"

#include "base/file.h"
#include "base/input_file.h"
#include "base/whole_file.h"

namespace indexing {

base::Status read_input(const std::string& name, const std::string& label,
                        std::vector<std::uint8_t>& bytes) {
  const auto cant_read = [&](const base::CallResult& cause) {
    return base::Status::failure("sepindex: can't read " + label, cause);
  };
  base::File file;
  if (const base::CallResult r = base::open_input(name, file); !r.is_ok()) {
    return cant_read(r);
  }
  // Left unset, since it is read only after the read has succeeded. An over-long input is no
  // failed call, so it has no cause to report.
  bool too_long;
  if (const base::CallResult r =
          base::read_whole_file(file, kMaxInputBytes, bytes, too_long);
      !r.is_ok()) {
    return cant_read(r);
  }
  if (too_long) {
    return base::Status::failure("sepindex: " + label +
                                 ": longer than 1 GiB, more than sepindex "
                                 "takes\n");
  }
  return base::Status::ok();
}

}  // namespace indexing

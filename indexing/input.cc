#include "indexing/input.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/file.h"
#include "base/whole_file.h"

namespace indexing {

base::Status read_input(const std::string& name, const std::string& label,
                        std::vector<std::uint8_t>& bytes) {
  const auto cant_read = [&] {
    return base::Status::failure("sepindex: can't read " + label + "\n");
  };
  // Standard input is read through a copy of its descriptor, so that
  // closing it leaves descriptor 0 held for the rest of the run.
  base::File file =
      name == "-" ? base::File::adopt(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0))
                  : base::File::open_for_reading(name);
  if (!file.is_open()) return cant_read();
  const base::WholeFile result =
      base::read_whole_file(file, kMaxInputBytes, bytes);
  if (result == base::WholeFile::failed) return cant_read();
  if (result == base::WholeFile::too_long) {
    return base::Status::failure("sepindex: " + label +
                                 ": longer than 1 GiB, more than sepindex "
                                 "takes\n");
  }
  return base::Status::ok();
}

}  // namespace indexing

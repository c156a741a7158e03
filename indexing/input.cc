#include "indexing/input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "base/file.h"

namespace indexing {

namespace {
constexpr std::size_t kFirstBlock = std::size_t{1} << 20;
}

base::Status read_input(const std::string& name, const std::string& label,
                        std::vector<std::uint8_t>& bytes) {
  const auto cant_read = [&] {
    return base::Status::failure("sepindex: can't read " + label + "\n");
  };
  const auto too_long = [&] {
    return base::Status::failure("sepindex: " + label +
                                 ": longer than 1 GiB, more than sepindex "
                                 "takes\n");
  };
  // Standard input is read through a copy of its descriptor, so that
  // closing it leaves descriptor 0 held for the rest of the run.
  base::File file =
      name == "-" ? base::File::adopt(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0))
                  : base::File::open_for_reading(name);
  if (!file.is_open()) return cant_read();
  // A regular file says how long it is (a pipe says 0); one byte more
  // shows that the end was reached.
  std::uint64_t size = 0;
  if (!file.size(size)) return cant_read();
  if (size > kMaxInputBytes) return too_long();
  std::size_t capacity = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(size + 1, kFirstBlock, kMaxInputBytes + 1));
  std::size_t filled = 0;
  for (;;) {
    bytes.resize(capacity);
    bool ok;
    filled += file.read_full(std::span(bytes).subspan(filled), ok);
    if (!ok) return cant_read();
    if (filled < capacity || capacity > kMaxInputBytes) break;
    capacity = static_cast<std::size_t>(std::min<std::uint64_t>(
        2 * std::uint64_t{capacity}, kMaxInputBytes + 1));
  }
  if (filled > kMaxInputBytes) return too_long();
  bytes.resize(filled);
  return base::Status::ok();
}

}  // namespace indexing

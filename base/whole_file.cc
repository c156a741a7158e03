#include "base/whole_file.h"

#include <algorithm>
#include <span>

namespace base {

namespace {
constexpr std::uint64_t kFirstBlock = std::uint64_t{1} << 20;
}

CallResult read_whole_file(File& file, std::uint64_t limit,
                           std::vector<std::uint8_t>& bytes, bool& too_long) {
  // A regular file says how long it is (a pipe says 0); one byte more
  // shows that the end was reached.
  std::uint64_t size = 0;
  if (const CallResult r = file.size(size); !r.is_ok()) return r;
  too_long = size > limit;
  if (too_long) return CallResult::ok();
  std::size_t capacity = static_cast<std::size_t>(
      std::min(std::max(size + 1, kFirstBlock), limit + 1));
  std::size_t filled = 0;
  for (;;) {
    bytes.resize(capacity);
    std::size_t got;
    if (const CallResult r =
            file.read_full(std::span(bytes).subspan(filled), got);
        !r.is_ok()) {
      return r;
    }
    filled += got;
    if (filled < capacity || capacity > limit) break;
    capacity = static_cast<std::size_t>(
        std::min(2 * std::uint64_t{capacity}, limit + 1));
  }
  too_long = filled > limit;
  bytes.resize(filled);
  return CallResult::ok();
}

}  // namespace base

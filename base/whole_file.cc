#include "base/whole_file.h"

#include <algorithm>
#include <span>

namespace base {

namespace {
constexpr std::uint64_t kFirstBlock = std::uint64_t{1} << 20;
}

WholeFile read_whole_file(File& file, std::uint64_t limit,
                          std::vector<std::uint8_t>& bytes) {
  // A regular file says how long it is (a pipe says 0); one byte more
  // shows that the end was reached.
  std::uint64_t size = 0;
  if (!file.size(size)) return WholeFile::failed;
  if (size > limit) return WholeFile::too_long;
  std::size_t capacity = static_cast<std::size_t>(
      std::min(std::max(size + 1, kFirstBlock), limit + 1));
  std::size_t filled = 0;
  for (;;) {
    bytes.resize(capacity);
    bool ok;
    filled += file.read_full(std::span(bytes).subspan(filled), ok);
    if (!ok) return WholeFile::failed;
    if (filled < capacity || capacity > limit) break;
    capacity = static_cast<std::size_t>(
        std::min(2 * std::uint64_t{capacity}, limit + 1));
  }
  if (filled > limit) return WholeFile::too_long;
  bytes.resize(filled);
  return WholeFile::read;
}

}  // namespace base

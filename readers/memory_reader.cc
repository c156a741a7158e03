/*
 * Copies bytes from a position both methods keep within the span, so the remaining count cannot
 * wrap.
 */
#include "memory_reader.h"

#include <algorithm>
#include <cstring>

namespace indexing {

std::size_t MemoryReader::read(void* data, std::size_t size) {
  const std::size_t given = std::min(size, bytes_.size() - at_);
  if (given < size) truncated_ = true;
  if (given > 0) std::memcpy(data, bytes_.data() + at_, given);
  at_ += given;
  return given;
}

// A seek leaves truncated_ as it was.
void MemoryReader::seek(std::uint64_t at) {
  at_ = static_cast<std::size_t>(std::min<std::uint64_t>(at, bytes_.size()));
}

}  // namespace indexing

#include "releasing_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cassert>

namespace indexing {

ReleasingBuffer::~ReleasingBuffer() {
  // munmap fails only for an address that is not a mapping.
  if (data_ != nullptr) {
    [[maybe_unused]] const int unmapped = munmap(data_, size_);
    assert(unmapped == 0);
  }
}

base::CallResult ReleasingBuffer::map(std::size_t size) {
  assert(data_ == nullptr && size > 0);
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return base::CallResult::of_errno();
  data_ = static_cast<std::uint8_t*>(mapped);
  size_ = size;
  return base::CallResult::ok();
}

// madvise fails only for a range that is not a mapping of ours, or is not
// page-aligned.
void ReleasingBuffer::release_before(std::size_t end) {
  assert(end <= size_);
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t whole = end / page * page;
  if (whole <= released_) return;
  [[maybe_unused]] const int released =
      madvise(data_ + released_, whole - released_, MADV_DONTNEED);
  assert(released == 0);
  released_ = whole;
}

}  // namespace indexing

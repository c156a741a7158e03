#include "separation/page_block.h"

#include <unistd.h>

#include <cstring>
#include <new>

namespace separation {

namespace {

// The page size, or the smallest usual one when the system will not say.
std::size_t page_size() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace

PageBlock::PageBlock(std::size_t size)
    : alignment_(page_size()),
      size_(size),
      data_(static_cast<std::uint8_t*>(
          ::operator new (size, std::align_val_t{alignment_}))) {
  std::memset(data_, 0, size_);
}

PageBlock::~PageBlock() {
  ::operator delete (data_, std::align_val_t{alignment_});
}

}  // namespace separation

#include "page_block.h"

#include <sys/mman.h>

#include <cassert>
#include <cstring>
#include <new>

namespace separation {

namespace {

// Pages of their own start on a page boundary and come zeroed. Linux makes
// them resident in one call, where touching each page would fault 256
// times a megabyte: with four such blocks, a run's set-up took 2 ms longer.
std::uint8_t* map_resident_pages(std::size_t size) {
#if defined(MAP_POPULATE)
  constexpr int kResident = MAP_POPULATE;
#else
  constexpr int kResident = 0;
#endif
  void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | kResident, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  if constexpr (kResident == 0) std::memset(pages, 0, size);
  return static_cast<std::uint8_t*>(pages);
}

}  // namespace

PageBlock::PageBlock(std::size_t size)
    : size_(size), data_(map_resident_pages(size)) {}

PageBlock::~PageBlock() {
  [[maybe_unused]] const int unmapped = ::munmap(data_, size_);
  assert(unmapped == 0);
}

}  // namespace separation

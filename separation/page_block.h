// A zeroed buffer that starts on a page boundary, every page of it resident.
//
// Linux copies file data into page-aligned memory about twice as fast
// as into memory a few bytes past a page boundary, where the allocator puts
// large vectors. Every page is resident from the start, so a run's memory
// does not depend on how much of a buffer a picture fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace separation {

class PageBlock {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  explicit PageBlock(std::size_t size);
  ~PageBlock();
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  std::span<std::uint8_t> bytes() { return {data_, size_}; }

 private:
  std::size_t size_;
  std::uint8_t* data_;
};

}  // namespace separation

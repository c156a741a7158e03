// A decoder's file, whole in memory, read from the start on through a
// library's read callback: a read that asks for more than is left gives
// what there is and marks the file truncated, so that the library's
// failure then reads as a file cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace indexing {

class MemoryReader {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Up to `size` bytes into `data`; how many.
  std::size_t read(void* data, std::size_t size);
  // To byte `at`, or to the end where it lies past it.
  void seek(std::uint64_t at);

  std::size_t at() const { return at_; }
  std::size_t size() const { return bytes_.size(); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  bool truncated() const { return truncated_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool truncated_ = false;
};

}  // namespace indexing

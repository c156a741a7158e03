// Memory for a decoder that writes a whole picture into a buffer of its
// caller's, top to bottom, while the caller takes the finished rows as they
// come: the pages behind the rows already taken are given back to the
// system, so that what is held is the rows not yet taken, not the picture.
//
// The buffer is an anonymous mapping; a page given back reads as zeros if
// it is read again, which the caller must not do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/call_result.h"

namespace indexing {

class ReleasingBuffer {
 public:
  ReleasingBuffer() = default;
  ~ReleasingBuffer();
  ReleasingBuffer(const ReleasingBuffer&) = delete;
  ReleasingBuffer& operator=(const ReleasingBuffer&) = delete;

  // Maps `size` bytes (> 0), all zero; once only.
  base::CallResult map(std::size_t size);
  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Gives back the whole pages before byte `end`, which only moves on.
  void release_before(std::size_t end);

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  // bytes, a whole number of pages
};

}  // namespace indexing

// Scaling beside decoding: the decoder's rows go through a ring of row
// buffers to a thread of their own, which hands them (through a color
// profile's transform first, where there is one) to a RowScaler in order
// while the decoder decodes the next ones. The scaled picture is the
// same as scaling on the decoder's thread; where no thread can be started,
// the rows are scaled there.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "color/color_profile.h"
#include "resample/row_scaler.h"

namespace indexing {

class ScalingThread {
 public:
  // `rows` rows of `row_bytes` bytes, for `scaler`, which must outlive
  // this; `converter`, where not null, is applied to each 8-bit RGB row in
  // place before it is scaled (a color profile's), on the same thread.
  ScalingThread(RowScaler& scaler, std::size_t row_bytes, std::size_t rows,
                const RowConverter* converter);
  // Before every row is done (a decoder that failed), the thread is
  // stopped with the rows it has.
  ~ScalingThread();
  ScalingThread(const ScalingThread&) = delete;
  ScalingThread& operator=(const ScalingThread&) = delete;

  // Where the next row goes; waits while the ring is full.
  std::uint8_t* next_row();
  // The row given by next_row is written.
  void row_done();
  // Waits until every row is scaled.
  void finish();

 private:
  // At most kSlots rows, and never more than the picture has: the ring
  // must not outgrow a wide picture of few rows.
  static constexpr std::size_t kSlots = 64;
  // Each side wakes the other once a batch of rows, not for every row:
  // waking a thread is a system call.
  static constexpr std::size_t kBatch = 16;
  // A count of produced rows no decoder reaches: the thread is to stop.
  static constexpr std::size_t kStop = ~std::size_t{0};

  std::uint8_t* slot(std::size_t row) {
    return &ring_[(row % slots_) * row_bytes_];
  }
  void scale_rows();
  void scale(std::uint8_t* row);
  void stop();

  RowScaler& scaler_;
  const RowConverter* converter_;
  std::size_t row_bytes_, rows_;
  std::size_t slots_;
  std::vector<std::uint8_t> ring_;
  std::size_t produced_here_ = 0;  // the decoder's own count
  std::atomic<std::size_t> produced_{0}, consumed_{0};
  std::thread thread_;
};

}  // namespace indexing

/*
 * Scales a picture's rows on a second thread while the caller is still producing them. The caller
 * fills the slot from next_row and hands it over with row_done, once per row in order, then calls
 * finish. Two counts, rows produced and rows consumed, pass the ring's slots back and forth
 * without a lock.
 */
#include "resample/scaling_thread.h"

#include <algorithm>
#include <cassert>
#include <system_error>

namespace indexing {

ScalingThread::ScalingThread(RowScaler& scaler, std::size_t row_bytes,
                             std::size_t rows, const RowConverter* converter)
    : scaler_(scaler),
      converter_(converter),
      row_bytes_(row_bytes),
      rows_(rows),
      slots_(std::min(kSlots, rows)),
      ring_(slots_ * row_bytes) {
  try {
    thread_ = std::thread([this] { scale_rows(); });
  } catch (const std::system_error&) {
    // No thread: row_done scales each row itself.
  }
}

ScalingThread::~ScalingThread() {
  if (thread_.joinable()) stop();
}

void ScalingThread::stop() {
  // Replaces the row count, so rows the worker has not yet seen are dropped.
  produced_.store(kStop, std::memory_order_release);
  produced_.notify_one();
  thread_.join();
}

std::uint8_t* ScalingThread::next_row() {
  assert(produced_here_ < rows_);
  if (thread_.joinable()) {
    std::size_t consumed = consumed_.load(std::memory_order_acquire);
    while (produced_here_ - consumed == slots_) {
      consumed_.wait(consumed, std::memory_order_acquire);
      consumed = consumed_.load(std::memory_order_acquire);
    }
  }
  return slot(produced_here_);
}

void ScalingThread::row_done() {
  if (!thread_.joinable()) {
    scale(slot(produced_here_++));
    return;
  }
  produced_.store(++produced_here_, std::memory_order_release);
  // The last row wakes the worker even off a batch boundary, or finish would wait forever: with
  // kBatch 4 and 10 rows, it is woken after 4, 8 and 10.
  if (produced_here_ % kBatch == 0 || produced_here_ == rows_) {
    produced_.notify_one();
  }
}

void ScalingThread::finish() {
  assert(produced_here_ == rows_);
  if (thread_.joinable()) thread_.join();
}

void ScalingThread::scale(std::uint8_t* row) {
  if (converter_ != nullptr) converter_->convert(row, row_bytes_ / 3, row);
  scaler_.take_row(row);
}

// The rows in order, each as soon as it is done, until the last or a stop.
void ScalingThread::scale_rows() {
  std::size_t consumed = 0;
  while (consumed < rows_) {
    std::size_t produced = produced_.load(std::memory_order_acquire);
    while (produced == consumed) {
      produced_.wait(produced, std::memory_order_acquire);
      produced = produced_.load(std::memory_order_acquire);
    }
    if (produced == kStop) return;
    for (; consumed < produced; ++consumed) {
      scale(slot(consumed));
      // Stored only after scaling, because next_row may then hand the slot out for overwriting.
      consumed_.store(consumed + 1, std::memory_order_release);
      if ((consumed + 1) % kBatch == 0) consumed_.notify_one();
    }
  }
}

}  // namespace indexing

#include "view/output.h"

#include <unistd.h>

namespace view {

namespace {
constexpr std::size_t kBufferBytes = 64 << 10;
}

base::Status Output::cant_write() const {
  return base::Status::failure(
      "sepview: can't write " +
      (name_.empty() ? std::string("standard output") : name_) + "\n");
}

base::Status Output::open(const std::string& name) {
  name_ = name;
  file_ = name.empty() ? base::File::adopt(STDOUT_FILENO)
                       : base::File::open_for_writing(name);
  if (!file_.is_open()) return cant_write();
  buffer_.reserve(kBufferBytes);
  return base::Status::ok();
}

base::Status Output::write(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > kBufferBytes) {
    if (base::Status s = flush(); !s.is_ok()) return s;
  }
  if (bytes.size() > kBufferBytes) {
    return file_.write_all(bytes) ? base::Status::ok() : cant_write();
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return base::Status::ok();
}

base::Status Output::flush() {
  const bool written = file_.write_all(buffer_);
  buffer_.clear();
  return written ? base::Status::ok() : cant_write();
}

base::Status Output::finish() {
  if (base::Status s = flush(); !s.is_ok()) return s;
  return file_.close() ? base::Status::ok() : cant_write();
}

}  // namespace view

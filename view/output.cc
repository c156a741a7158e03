#include "view/output.h"

#include <unistd.h>

namespace sepview {

namespace {
constexpr std::size_t kBufferBytes = 64 << 10;
}

sep::Status Output::cant_write() const {
  return sep::Status::failure(
      "sepview: can't write " +
      (name_.empty() ? std::string("standard output") : name_) + "\n");
}

sep::Status Output::open(const std::string& name) {
  name_ = name;
  file_ = name.empty() ? sep::File::adopt(STDOUT_FILENO)
                       : sep::File::open_for_writing(name);
  if (!file_.is_open()) return cant_write();
  buffer_.reserve(kBufferBytes);
  return sep::Status::ok();
}

sep::Status Output::write(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > kBufferBytes) {
    if (sep::Status s = flush(); !s.is_ok()) return s;
  }
  if (bytes.size() > kBufferBytes) {
    return file_.write_all(bytes) ? sep::Status::ok() : cant_write();
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return sep::Status::ok();
}

sep::Status Output::flush() {
  const bool written = file_.write_all(buffer_);
  buffer_.clear();
  return written ? sep::Status::ok() : cant_write();
}

sep::Status Output::finish() {
  if (sep::Status s = flush(); !s.is_ok()) return s;
  return file_.close() ? sep::Status::ok() : cant_write();
}

}  // namespace sepview

#include "output.h"

#include <unistd.h>

#include <filesystem>

namespace view {

namespace {

constexpr std::size_t kBufferBytes = 64 << 10;

}  // namespace

base::Status cant_write(const std::string& name) {
  return base::Status::failure(
      "sepview: can't write " +
      (name.empty() ? std::string("standard output") : name) + "\n");
}

Output::Output() { buffer_.reserve(kBufferBytes); }

base::Status Output::open(const std::string& name) {
  name_ = name;
  if (name.empty()) {
    in_place_ = base::File::adopt(STDOUT_FILENO);
    return base::Status::ok();
  }
  // A device or a pipe, even through a link, cannot be replaced and is
  // written in place; a name ending in "/" is no file's.
  std::string destination;
  switch (base::destination_of(name, destination)) {
    case base::Destination::unknown:
      return cant_write(name_);
    case base::Destination::other:
      in_place_ = base::File::open_for_writing(name);
      if (!in_place_.is_open()) return cant_write(name_);
      return base::Status::ok();
    case base::Destination::missing:
    case base::Destination::regular:
      if (std::filesystem::path(name).filename().empty()) {
        return cant_write(name_);
      }
      replaced_.emplace("sepview", std::vector<std::string>{name});
      return replaced_->create();
  }
  return cant_write(name_);
}

base::Status Output::write(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > kBufferBytes) {
    if (base::Status s = flush(); !s.is_ok()) return s;
  }
  if (bytes.size() > kBufferBytes) {
    return file().write_all(bytes) ? base::Status::ok() : cant_write(name_);
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return base::Status::ok();
}

base::Status Output::flush() {
  const bool written = file().write_all(buffer_);
  buffer_.clear();
  return written ? base::Status::ok() : cant_write(name_);
}

base::Status Output::finish() {
  if (base::Status s = flush(); !s.is_ok()) return s;
  if (replaced_) {
    return replaced_->commit().is_ok() ? base::Status::ok() : cant_write(name_);
  }
  return in_place_.close() ? base::Status::ok() : cant_write(name_);
}

}  // namespace view

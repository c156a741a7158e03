/*
 * Carries a picture's bytes to standard output, to a device or pipe in place, or to a file through
 * a replacement. open picks the route, write gathers small pieces in a buffer, and finish flushes
 * and then commits or closes. Until finish, the last bytes may still be only in the buffer.
 */
#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace view {

namespace {

constexpr std::size_t kBufferBytes = 64 << 10;

}  // namespace

base::Status cant_write(const std::string& name,
                        const base::CallResult& cause) {
  return base::Status::failure(
      "sepview: can't write " +
          (name.empty() ? std::string("standard output") : name),
      cause);
}

// Reserved once: write never lets the buffer pass this size, so it does not reallocate.
Output::Output() { buffer_.reserve(kBufferBytes); }

base::Status Output::open(const std::string& name) {
  name_ = name;
  if (name.empty()) {
    in_place_ = base::File::adopt(STDOUT_FILENO);
    return base::Status::ok();
  }
  // A device or a pipe, even through a link, cannot be replaced and is
  // written in place; a name ending in "/" is no file's.
  std::string path;
  base::Destination destination;
  if (const base::CallResult r = base::destination_of(name, path, destination);
      !r.is_ok()) {
    return cant_write(name_, r);
  }
  if (destination == base::Destination::other) {
    if (const base::CallResult r = in_place_.open_for_writing(name);
        !r.is_ok()) {
      return cant_write(name_, r);
    }
    return base::Status::ok();
  }
  if (std::filesystem::path(name).filename().empty()) {
    // What open(2) says of a new file's name ending in "/".
    return cant_write(name_, base::CallResult::failure(EISDIR));
  }
  replaced_.emplace("sepview", std::vector<std::string>{name});
  return replaced_->create();
}

base::Status Output::write(std::span<const std::uint8_t> bytes) {
  // Flushing first keeps the order: 65000 bytes held and 600 more would pass 65536, so the 65000
  // go out before the 600 are stored.
  if (buffer_.size() + bytes.size() > kBufferBytes) {
    if (base::Status s = flush(); !s.is_ok()) return s;
  }
  // Too large to buffer, so written directly; the flush above has already run, as the sum was over
  // the limit too.
  if (bytes.size() > kBufferBytes) {
    const base::CallResult r = file().write_all(bytes);
    return r.is_ok() ? base::Status::ok() : cant_write(name_, r);
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return base::Status::ok();
}

base::Status Output::flush() {
  const base::CallResult r = file().write_all(buffer_);
  // Emptied even after a failure, so the same bytes are not written twice.
  buffer_.clear();
  return r.is_ok() ? base::Status::ok() : cant_write(name_, r);
}

base::Status Output::finish() {
  // A failed flush returns before the commit, so an incomplete picture is not committed.
  if (base::Status s = flush(); !s.is_ok()) return s;
  if (replaced_) return replaced_->commit();
  const base::CallResult r = in_place_.close();
  return r.is_ok() ? base::Status::ok() : cant_write(name_, r);
}

}  // namespace view

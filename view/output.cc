#include "view/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/retry.h"

namespace view {

namespace {

constexpr std::size_t kBufferBytes = 64 << 10;

enum class Kind { replaceable, in_place, unknown };

struct Target {
  Kind kind;
  std::string path;  // what is replaced or written: a link's target
};

// A missing name or a regular file can be replaced; so can one that a
// symbolic link leads to, in the link's stead, so that the link stays.
// Anything else (a device, a pipe) is written where it is.
Target target_of(const std::string& name) {
  if (std::filesystem::path(name).filename().empty()) {
    return {Kind::in_place, name};
  }
  struct stat status;
  if (base::retry_interrupted([&] { return ::lstat(name.c_str(), &status); }) !=
      0) {
    return {errno == ENOENT ? Kind::replaceable : Kind::unknown, name};
  }
  if (S_ISREG(status.st_mode)) return {Kind::replaceable, name};
  if (!S_ISLNK(status.st_mode)) return {Kind::in_place, name};
  const bool found = base::retry_interrupted(
                         [&] { return ::stat(name.c_str(), &status); }) == 0;
  if (!found && errno != ENOENT) return {Kind::unknown, name};
  if (found && !S_ISREG(status.st_mode)) return {Kind::in_place, name};
  std::error_code error;
  if (!found) {
    // A link to nothing yet: the picture is made where it leads, which
    // weakly_canonical cannot tell, since the link itself exists.
    const std::filesystem::path link =
        std::filesystem::read_symlink(name, error);
    if (error) return {Kind::unknown, name};
    const std::filesystem::path target =
        link.is_absolute() ? link
                           : std::filesystem::path(name).parent_path() / link;
    // Missing by stat but present by lstat: a chain of links, written in place.
    if (base::retry_interrupted(
            [&] { return ::lstat(target.c_str(), &status); }) == 0 ||
        errno != ENOENT) {
      return {Kind::in_place, name};
    }
    return {Kind::replaceable, target.string()};
  }
  const std::filesystem::path resolved =
      std::filesystem::weakly_canonical(name, error);
  if (error) return {Kind::unknown, name};
  return {Kind::replaceable, resolved.string()};
}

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
  const Target target = target_of(name);
  switch (target.kind) {
    case Kind::unknown:
      return cant_write(name_);
    case Kind::in_place:
      in_place_ = base::File::open_for_writing(name);
      if (!in_place_.is_open()) return cant_write(name_);
      return base::Status::ok();
    case Kind::replaceable:
      replaced_.emplace("sepview", std::vector<std::string>{target.path});
      // Named as the user gave it, though a link's target is replaced.
      if (!replaced_->create().is_ok()) return cant_write(name_);
      return base::Status::ok();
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

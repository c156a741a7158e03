#include "base/file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/retry.h"

namespace base {

// A picture larger than 2 GiB must open, read and stat as any other.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64");

namespace {

int open_retried(const std::string& name, int flags, mode_t permissions) {
  return retry_interrupted(
      [&] { return ::open(name.c_str(), flags | O_CLOEXEC, permissions); });
}

int open_retried(const std::string& name, int flags) {
  return open_retried(name, flags, 0666);
}

bool fstat_retried(int fd, struct stat& status) {
  return retry_interrupted([&] { return ::fstat(fd, &status); }) == 0;
}

// After EAGAIN: waits until `fd` has data, or is hung up or in error,
// which the next read then reports; false when poll fails.
bool await_readable(int fd) {
  pollfd ready = {fd, POLLIN, 0};
  return retry_interrupted([&] { return ::poll(&ready, 1, -1); }) == 1;
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

File File::open_for_reading(const std::string& name) {
  return File(open_retried(name, O_RDONLY));
}

File File::open_for_writing(const std::string& name) {
  return File(open_retried(name, O_WRONLY | O_CREAT | O_TRUNC));
}

File File::create_new(const std::string& name, mode_t permissions) {
  return File(open_retried(name, O_WRONLY | O_CREAT | O_EXCL, permissions));
}

File File::open_folder(const std::string& name) {
  return File(open_retried(name, O_RDONLY | O_DIRECTORY));
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Reached when a run has already failed, whose report a second error from
// close would not change, or for a file that was only read, whose close
// cannot lose anything.
File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t File::read_full(std::span<std::uint8_t> buffer, bool& ok) {
  std::size_t filled = 0;
  ok = true;
  while (filled < buffer.size()) {
    const ssize_t got =
        ::read(fd_, buffer.data() + filled, buffer.size() - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (would_block()) {
      if (!await_readable(fd_)) {
        ok = false;
        break;
      }
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  return filled;
}

bool File::write_all(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put == 0 || errno != EINTR) {
      // Nothing written for a non-empty buffer would repeat forever.
      return false;
    }
  }
  return true;
}

bool File::identify(FileIdentity& identity) const {
  return identify_descriptor(fd_, identity);
}

bool File::identify(FileIdentity& identity, bool& is_folder) const {
  struct stat status;
  if (!fstat_retried(fd_, status)) return false;
  identity = {status.st_dev, status.st_ino};
  is_folder = S_ISDIR(status.st_mode);
  return true;
}

bool File::size(std::uint64_t& bytes) const {
  struct stat status;
  if (!fstat_retried(fd_, status)) return false;
  bytes = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool File::change_owner(uid_t owner, gid_t group) {
  return retry_interrupted([&] { return ::fchown(fd_, owner, group); }) == 0;
}

bool File::change_permissions(mode_t permissions) {
  return retry_interrupted([&] { return ::fchmod(fd_, permissions); }) == 0;
}

bool File::sync() {
  return retry_interrupted([&] { return ::fsync(fd_); }) == 0;
}

bool File::lock() {
  return retry_interrupted([&] { return ::flock(fd_, LOCK_EX); }) == 0;
}

// On Linux an interrupted close has still released the descriptor and lost
// nothing that a retry could save, so EINTR is no failure and close is never
// retried (a retry could close a descriptor another open has reused).
bool File::close() {
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 || errno == EINTR;
}

Existence identify_existing(const std::string& name, FileIdentity& identity) {
  struct stat status;
  if (retry_interrupted([&] { return ::stat(name.c_str(), &status); }) != 0) {
    return errno == ENOENT ? Existence::missing : Existence::unknown;
  }
  identity = {status.st_dev, status.st_ino};
  return Existence::found;
}

bool identify_descriptor(int fd, FileIdentity& identity) {
  struct stat status;
  if (!fstat_retried(fd, status)) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

}  // namespace base

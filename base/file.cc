/*
 * Wraps the system calls on one descriptor so that callers get a CallResult in place of errno. The
 * opening methods pass what open(2) gave through take(), which stores it in fd_, and later calls
 * work on that number until close() or the destructor sets it free; -1 means that nothing is held.
 * What stat and statfs tell is boiled down by type_of and examined into an OpenedFile, which
 * one_file compares. errno has to be read straight after the call that failed, so nothing may come
 * between the two.
 */
#include "base/file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <utility>

#include "base/retry.h"

namespace base {

// A picture larger than 2 GiB must open, read and stat as any other.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64");

namespace {

// O_CLOEXEC is added here for all the opening methods, so that a program started by exec does not
// inherit the descriptor. `permissions` counts only when `flags` has O_CREAT.
int open_retried(const std::string& name, int flags, mode_t permissions) {
  return retry_interrupted(
      [&] { return ::open(name.c_str(), flags | O_CLOEXEC, permissions); });
}

int open_retried(const std::string& name, int flags) {
  return open_retried(name, flags, 0666);
}

// A call's result as POSIX gives it: -1 with errno set for a failure.
CallResult result_of(int result) {
  return result == -1 ? CallResult::of_errno() : CallResult::ok();
}

CallResult fstat_retried(int fd, struct stat& status) {
  return result_of(retry_interrupted([&] { return ::fstat(fd, &status); }));
}

// After EAGAIN: waits until `fd` has data, or is hung up or in error,
// which the next read then reports.
CallResult await_readable(int fd) {
  // With -1 as the timeout the wait has no limit. poll gives 1 once the descriptor is ready, which
  // result_of takes for success, since only -1 is a failure there.
  pollfd ready = {fd, POLLIN, 0};
  return result_of(retry_interrupted([&] { return ::poll(&ready, 1, -1); }));
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

FileType type_of(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return FileType::regular;
  if (S_ISDIR(status.st_mode)) return FileType::folder;
  if (S_ISCHR(status.st_mode)) return FileType::character_device;
  return FileType::other;
}

// stat does not tell the kind of file system, so the overlay flag has to come from statfs's magic
// number.
OpenedFile examined(const struct stat& status, const struct statfs& system) {
  return {{status.st_dev, status.st_ino},
          type_of(status),
          system.f_type == OVERLAYFS_SUPER_MAGIC,
          status};
}

}  // namespace

// Must be handed open's result directly, while errno is still open's. On failure fd_ stays -1, so
// the File can be opened again; the assertion guards against overwriting, and so leaking, a
// descriptor still held.
CallResult File::take(int fd) {
  assert(fd_ < 0);
  if (fd < 0) return CallResult::of_errno();
  fd_ = fd;
  return CallResult::ok();
}

CallResult File::open_for_reading(const std::string& name) {
  return take(open_retried(name, O_RDONLY));
}

CallResult File::open_for_reading_without_waiting(const std::string& name) {
  // O_NONBLOCK stays set on the descriptor afterwards, so reads may give EAGAIN, which read_full
  // meets by waiting in await_readable.
  return take(open_retried(name, O_RDONLY | O_NONBLOCK));
}

CallResult File::open_for_writing(const std::string& name) {
  return take(open_retried(name, O_WRONLY | O_CREAT | O_TRUNC));
}

CallResult File::open_for_writing_unemptied(const std::string& name) {
  return take(open_retried(name, O_WRONLY | O_CREAT));
}

CallResult File::create_new(const std::string& name, mode_t permissions) {
  // O_EXCL makes a taken name fail with EEXIST, even when it is a symbolic link that leads
  // nowhere.
  return take(open_retried(name, O_WRONLY | O_CREAT | O_EXCL, permissions));
}

CallResult File::open_folder(const std::string& name) {
  return take(open_retried(name, O_RDONLY | O_DIRECTORY));
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  // Moving a File onto itself would otherwise close the descriptor and then keep its dead number.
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

// Asks each time for what is still missing: for 10 bytes of which a pipe gives 4, the next read
// asks for 6 at offset 4. EINTR and a finished wait go round the loop with `filled` unchanged, and
// after a failure `filled` still counts the bytes that arrived.
CallResult File::read_full(std::span<std::uint8_t> buffer,
                           std::size_t& filled) {
  filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got =
        ::read(fd_, buffer.data() + filled, buffer.size() - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (would_block()) {
      if (const CallResult r = await_readable(fd_); !r.is_ok()) return r;
    } else if (errno != EINTR) {
      return CallResult::of_errno();
    }
  }
  return CallResult::ok();
}

CallResult File::write_all(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put == 0) {
      // A write that gives 0 sets no errno, so the cause has to be supplied here.
      return CallResult::failure(EIO);
    } else if (errno != EINTR) {
      return CallResult::of_errno();
    }
  }
  return CallResult::ok();
}

CallResult File::identify(FileIdentity& identity) const {
  return identify_descriptor(fd_, identity);
}

CallResult File::identify(FileIdentity& identity, FileType& type) const {
  struct stat status;
  if (const CallResult r = fstat_retried(fd_, status); !r.is_ok()) return r;
  identity = {status.st_dev, status.st_ino};
  type = type_of(status);
  return CallResult::ok();
}

// `file` is assigned only after both calls succeed, so a failure leaves it as it was.
CallResult File::examine(OpenedFile& file) const {
  struct stat status;
  if (const CallResult r = fstat_retried(fd_, status); !r.is_ok()) return r;
  struct statfs system;
  if (const CallResult r =
          result_of(retry_interrupted([&] { return ::fstatfs(fd_, &system); }));
      !r.is_ok()) {
    return r;
  }
  file = examined(status, system);
  return CallResult::ok();
}

// The device is left out of the long comparison because it is what differs: inode 7 on device 50
// (the overlay) and inode 7 on device 8 (the layer) are one file if the rest agrees. With neither
// on an overlay, differing identities settle it as false.
bool one_file(const OpenedFile& a, const OpenedFile& b) {
  if (a.identity == b.identity) return true;
  if (!a.overlaid && !b.overlaid) return false;
  const struct stat& x = a.status;
  const struct stat& y = b.status;
  return x.st_ino == y.st_ino && x.st_mode == y.st_mode &&
         x.st_nlink == y.st_nlink && x.st_uid == y.st_uid &&
         x.st_gid == y.st_gid && x.st_size == y.st_size &&
         x.st_mtim.tv_sec == y.st_mtim.tv_sec &&
         x.st_mtim.tv_nsec == y.st_mtim.tv_nsec &&
         x.st_ctim.tv_sec == y.st_ctim.tv_sec &&
         x.st_ctim.tv_nsec == y.st_ctim.tv_nsec;
}

CallResult File::size(std::uint64_t& bytes) const {
  struct stat status;
  if (const CallResult r = fstat_retried(fd_, status); !r.is_ok()) return r;
  bytes = static_cast<std::uint64_t>(status.st_size);
  return CallResult::ok();
}

// ftruncate leaves the file offset where it is, so writing starts at byte 0 only if nothing was
// written or read through this descriptor before.
CallResult File::empty() {
  return result_of(retry_interrupted([&] { return ::ftruncate(fd_, 0); }));
}

// `mode` is the whole st_mode, with the file type's bits as well as the permissions.
CallResult File::owner_and_mode(uid_t& owner, mode_t& mode) const {
  struct stat status;
  if (const CallResult r = fstat_retried(fd_, status); !r.is_ok()) return r;
  owner = status.st_uid;
  mode = status.st_mode;
  return CallResult::ok();
}

CallResult File::change_owner(uid_t owner, gid_t group) {
  return result_of(
      retry_interrupted([&] { return ::fchown(fd_, owner, group); }));
}

CallResult File::change_permissions(mode_t permissions) {
  return result_of(
      retry_interrupted([&] { return ::fchmod(fd_, permissions); }));
}

CallResult File::sync() {
  return result_of(retry_interrupted([&] { return ::fsync(fd_); }));
}

CallResult File::lock() {
  return result_of(retry_interrupted([&] { return ::flock(fd_, LOCK_EX); }));
}

// On Linux an interrupted close has still released the descriptor and lost
// nothing that a retry could save, so EINTR is no failure and close is never
// retried (a retry could close a descriptor another open has reused).
CallResult File::close() {
  // fd_ is cleared before the call, so that the destructor does not close the same number again,
  // whatever close gives.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) == 0 || errno == EINTR) return CallResult::ok();
  return CallResult::of_errno();
}

CallResult identify_existing(const std::string& name, FileIdentity& identity) {
  struct stat status;
  if (retry_interrupted([&] { return ::stat(name.c_str(), &status); }) != 0) {
    return CallResult::of_errno();
  }
  identity = {status.st_dev, status.st_ino};
  return CallResult::ok();
}

CallResult examine_existing(const std::string& name, OpenedFile& file) {
  struct stat status;
  if (retry_interrupted([&] { return ::stat(name.c_str(), &status); }) != 0) {
    return CallResult::of_errno();
  }
  struct statfs system;
  if (retry_interrupted([&] { return ::statfs(name.c_str(), &system); }) != 0) {
    return CallResult::of_errno();
  }
  file = examined(status, system);
  return CallResult::ok();
}

CallResult identify_descriptor(int fd, FileIdentity& identity) {
  struct stat status;
  if (const CallResult r = fstat_retried(fd, status); !r.is_ok()) return r;
  identity = {status.st_dev, status.st_ino};
  return CallResult::ok();
}

CallResult flush_stream(std::FILE* stream) {
  // Cleared first so that a stale errno is not reported: if fflush succeeds but ferror tells of an
  // earlier failed write, errno is normally still 0 and EIO stands in, as CallResult::failure must
  // not be given 0.
  errno = 0;
  if (std::fflush(stream) == 0 && !std::ferror(stream)) {
    return CallResult::ok();
  }
  return CallResult::failure(errno != 0 ? errno : EIO);
}

}  // namespace base

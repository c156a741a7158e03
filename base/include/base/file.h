// An open POSIX file descriptor with checked, complete transfers.
//
// Reads and writes are retried on EINTR and looped over short transfers,
// and reads wait on a descriptor left non-blocking (a pipe that another
// program sharing it set O_NONBLOCK) until data comes, so a caller sees
// either the whole transfer (or, for reads, everything up to the end of
// the file) or a failure. The descriptor is closed by close(), whose
// result the caller checks when it matters, or else by the destructor, which
// ignores the result.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace base {

// What identifies a file on this machine, whatever name reaches it.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

class File {
 public:
  // The four factories that open a name give a File that is not open when
  // the name cannot be opened.
  static File open_for_reading(const std::string& name);
  // Creates the file if it is missing and empties it if it is present.
  static File open_for_writing(const std::string& name);
  // Creates a file that must not exist yet, with `permissions` less the
  // umask.
  static File create_new(const std::string& name, mode_t permissions);
  // A folder, open to be locked and synced.
  static File open_folder(const std::string& name);
  // Takes over a descriptor that is already open, such as standard output.
  static File adopt(int fd) { return File(fd); }

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return fd_ >= 0; }

  // Fills `buffer` unless the file ends first. Gives the number of bytes
  // read, which is less than buffer.size() only at the end of the file, or
  // false in `ok` after a read error.
  [[nodiscard]] std::size_t read_full(std::span<std::uint8_t> buffer, bool& ok);

  // Writes all of `bytes`; false after a write error.
  [[nodiscard]] bool write_all(std::span<const std::uint8_t> bytes);

  // Both false when fstat fails (an interrupted fstat is retried).
  [[nodiscard]] bool identify(FileIdentity& identity) const;
  [[nodiscard]] bool identify(FileIdentity& identity, bool& is_folder) const;
  [[nodiscard]] bool size(std::uint64_t& bytes) const;

  // Both false with errno set when fchown or fchmod fails.
  [[nodiscard]] bool change_owner(uid_t owner, gid_t group);
  [[nodiscard]] bool change_permissions(mode_t permissions);

  // Forces written data to the device; false when fsync fails.
  [[nodiscard]] bool sync();

  // Waits for, and takes, the exclusive flock(2) lock of the file, which
  // lasts until the descriptor is closed; false when flock fails.
  [[nodiscard]] bool lock();

  // Closes the descriptor; false when close reports an error (for a file
  // being written, data may not have reached it).
  [[nodiscard]] bool close();

 private:
  explicit File(int fd) : fd_(fd) {}

  int fd_ = -1;
};

// What stat(2) tells of a name (links followed): no such file, a file and
// its identity, or an error that leaves the question open.
enum class Existence { missing, found, unknown };
Existence identify_existing(const std::string& name, FileIdentity& identity);

// The identity of an open descriptor that no File owns, such as standard
// output; false when fstat fails.
[[nodiscard]] bool identify_descriptor(int fd, FileIdentity& identity);

}  // namespace base

// An open POSIX file descriptor with checked, complete transfers.
//
// Reads and writes are retried on EINTR and looped over short transfers,
// and reads wait on a descriptor left non-blocking (a pipe that another
// program sharing it set O_NONBLOCK) until data comes, so a caller sees
// either the whole transfer (or, for reads, everything up to the end of
// the file) or a failure. Every operation that can fail gives a
// CallResult, the errno of the call that failed. The descriptor is closed
// by close(), whose result the caller checks when it matters, or else by
// the destructor, which ignores the result.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "base/call_result.h"

namespace base {

// What identifies a file on this machine, whatever name reaches it.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

// A regular file, a folder, a character device (a terminal, /dev/null),
// or anything else: a block device, a pipe, a socket.
enum class FileType { regular, folder, character_device, other };

// An open file as fstat(2) saw it, to tell whether two open files are one
// though their identities differ: a file of an overlay (overlayfs) reports
// the overlay's device but the inode number, size, times and mode of the
// file beneath it in a layer, which another name reaches directly.
struct OpenedFile {
  FileIdentity identity{};
  FileType type = FileType::other;
  bool overlaid = false;  // on an overlay file system
  struct stat status {};
};

// The same identity, or one of the two on an overlay and everything else
// fstat tells of them the same, to the nanosecond of the last change: what
// the overlay reports of a file beneath it, and by no other coincidence
// than a copy that kept the inode number and every time (a snapshot) seen
// through an overlay.
bool one_file(const OpenedFile& a, const OpenedFile& b);

class File {
 public:
  // Those that open a name open this File, which must not be open yet,
  // and leave it closed when the name cannot be opened.
  CallResult open_for_reading(const std::string& name);
  // The same without waiting for a writer, as opening a pipe would; the
  // caller examines what it opened before reading (read_full waits then).
  CallResult open_for_reading_without_waiting(const std::string& name);
  // Creates the file if it is missing and empties it if it is present.
  CallResult open_for_writing(const std::string& name);
  // Creates the file if it is missing and leaves its bytes as they are,
  // until empty().
  CallResult open_for_writing_unemptied(const std::string& name);
  // Creates a file that must not exist yet, with `permissions` less the
  // umask.
  CallResult create_new(const std::string& name, mode_t permissions);
  // A folder, open to be locked and synced.
  CallResult open_folder(const std::string& name);
  // Takes over a descriptor that is already open, such as standard output.
  static File adopt(int fd) { return File(fd); }

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return fd_ >= 0; }

  // Fills `buffer` unless the file ends first; `filled` is the number of
  // bytes read, which is less than buffer.size() only at the end of the
  // file. A read error fails it.
  CallResult read_full(std::span<std::uint8_t> buffer, std::size_t& filled);

  // Writes all of `bytes`. A write that moves nothing, which would repeat
  // forever, fails as EIO.
  CallResult write_all(std::span<const std::uint8_t> bytes);

  // What fstat tells (an interrupted fstat is retried).
  CallResult identify(FileIdentity& identity) const;
  CallResult identify(FileIdentity& identity, FileType& type) const;
  CallResult examine(OpenedFile& file) const;
  CallResult size(std::uint64_t& bytes) const;
  // Who owns the file, and its mode bits (the sticky bit among them).
  CallResult owner_and_mode(uid_t& owner, mode_t& mode) const;

  // Cuts a regular file to no bytes, as opening it to write would.
  CallResult empty();

  CallResult change_owner(uid_t owner, gid_t group);
  CallResult change_permissions(mode_t permissions);

  // Forces written data to the device.
  CallResult sync();

  // Waits for, and takes, the exclusive flock(2) lock of the file, which
  // lasts until the descriptor is closed.
  CallResult lock();

  // Closes the descriptor; a failure means that, for a file being written,
  // data may not have reached it.
  CallResult close();

 private:
  explicit File(int fd) : fd_(fd) {}
  // Takes the descriptor that open(2) gave, -1 with errno set for none.
  CallResult take(int fd);

  int fd_ = -1;
};

// What stat(2) tells of a name (links followed); ENOENT when there is no
// such file.
CallResult identify_existing(const std::string& name, FileIdentity& identity);

// What stat(2) and statfs(2) tell of a name (links followed), as
// File::examine tells it of an open file; ENOENT when there is no such file.
CallResult examine_existing(const std::string& name, OpenedFile& file);

// The identity of an open descriptor that no File owns, such as standard
// output.
CallResult identify_descriptor(int fd, FileIdentity& identity);

// Writes out what a stdio stream holds; fails when that write, or an
// earlier one on the stream, failed (EIO where its errno is lost).
CallResult flush_stream(std::FILE* stream);

}  // namespace base

#include "base/replaced_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <tuple>
#include <utility>

#include "base/retry.h"
#include "signal_cleanup.h"

namespace base {

namespace {

// A random name is taken only by a leftover or by chance; this many taken
// in a row means something else is wrong.
constexpr int kNameAttempts = 100;

// Six characters of [0-9a-z]. Exclusive creation, not the randomness, keeps
// names apart; the randomness only makes a taken name rare.
std::string random_suffix() {
  static std::uint64_t state = [] {
    // Without a clock the names still differ by process and by call.
    timespec now{};
    static_cast<void>(::clock_gettime(CLOCK_REALTIME, &now));
    return (static_cast<std::uint64_t>(::getpid()) << 32) ^
           static_cast<std::uint64_t>(now.tv_sec) * 1000000007u ^
           static_cast<std::uint64_t>(now.tv_nsec);
  }();
  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  std::string suffix(6, '0');
  for (char& c : suffix) {
    c = "0123456789abcdefghijklmnopqrstuvwxyz"[z % 36];
    z /= 36;
  }
  return suffix;
}

bool rename_retried(const std::string& from, const std::string& to) {
  return retry_interrupted(
             [&] { return ::rename(from.c_str(), to.c_str()); }) == 0;
}

void unlink_retried(const std::string& name) {
  static_cast<void>(retry_interrupted([&] { return ::unlink(name.c_str()); }));
}

// Symbolic links followed, one at a time, at most as many as the system
// itself follows in a path.
constexpr int kMaxLinks = 40;

// The file's owner, group and permission bits, as a stat gave them.
struct Ownership {
  uid_t owner;
  gid_t group;
  mode_t permissions;
};

Destination follow(const std::string& name, std::string& path, Ownership& old) {
  std::filesystem::path at = name;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status;
    if (retry_interrupted([&] { return ::lstat(at.c_str(), &status); }) != 0) {
      path = at.string();
      return errno == ENOENT ? Destination::missing : Destination::unknown;
    }
    if (!S_ISLNK(status.st_mode)) {
      path = at.string();
      old = {status.st_uid, status.st_gid,
             static_cast<mode_t>(status.st_mode & 0777)};
      return S_ISREG(status.st_mode) ? Destination::regular
                                     : Destination::other;
    }
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink(at, error);
    if (error) return Destination::unknown;
    at = link.is_absolute() ? link : at.parent_path() / link;
  }
  return Destination::unknown;
}

// As open(2) would judge a write, by the effective user and groups.
bool may_write(const std::string& path) {
  return retry_interrupted([&] {
           return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS);
         }) == 0;
}

// Where fchown is refused as the system's rule, not as a failure: another
// owner (EPERM) or one this user namespace cannot name (EINVAL).
bool refused(int error) { return error == EPERM || error == EINVAL; }

// Gives `file` the old file's group and, where the user may, its owner,
// and then its permission bits.
bool take_over(File& file, const Ownership& old) {
  if (!file.change_owner(old.owner, old.group)) {
    if (!refused(errno)) return false;
    if (!file.change_owner(static_cast<uid_t>(-1), old.group) &&
        !refused(errno)) {
      return false;
    }
  }
  return file.change_permissions(old.permissions);
}

}  // namespace

Destination destination_of(const std::string& name, std::string& path) {
  Ownership unused;
  return follow(name, path, unused);
}

struct ReplacedFiles::Folder {
  std::string name;
  File file;  // open to be locked and synced
  FileIdentity identity;
};

struct ReplacedFiles::Entry {
  std::string path;         // as the user named it
  std::string destination;  // where its links lead
  std::size_t folder = 0;   // the destination's, in folders_
  bool replacing = false;   // whether a file was there when the run began
  Ownership old{};          // that file's, when it was
  File file;                // the temporary, until it is closed
  std::string temporary;    // empty once renamed or removed
  int slot = -1;            // the temporary's, for removal on a signal
  std::string kept;         // the link to the old file, while there is one
  bool had_old = false;     // whether there was a file at `destination`

  // ".NAME.XXXXXX" beside the destination, short enough for any file
  // system.
  std::string hidden_name(const std::string& folder) const {
    const std::string name =
        std::filesystem::path(destination).filename().string();
    std::string hidden = ".";
    hidden.append(name, 0, NAME_MAX - 8).append(".").append(random_suffix());
    return (std::filesystem::path(folder) / hidden).string();
  }
};

ReplacedFiles::ReplacedFiles(std::string program,
                             const std::vector<std::string>& paths)
    : program_(std::move(program)) {
  assert(!paths.empty() &&
         paths.size() <= static_cast<std::size_t>(kMaxFilesRemovedOnSignal));
  for (const std::string& path : paths) {
    assert(std::filesystem::path(path).parent_path() ==
           std::filesystem::path(paths.front()).parent_path());
    assert(!std::filesystem::path(path).filename().empty());
    entries_.emplace_back().path = path;
  }
}

ReplacedFiles::~ReplacedFiles() {
  if (!committed_) remove_leftovers();
}

Status ReplacedFiles::cant_write(std::size_t i) const {
  return Status::failure(program_ + ": can't write " + entries_[i].path + "\n");
}

File& ReplacedFiles::file(std::size_t i) { return entries_[i].file; }

Status ReplacedFiles::create() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    switch (follow(entry.path, entry.destination, entry.old)) {
      case Destination::missing:
        break;
      case Destination::regular:
        if (!may_write(entry.destination)) return cant_write(i);
        entry.replacing = true;
        break;
      case Destination::other:
      case Destination::unknown:
        return cant_write(i);
    }
    if (!open_folder(entry) || !create_temporary(entry)) return cant_write(i);
  }
  return Status::ok();
}

// The destination's folder, opened once however many files it holds.
bool ReplacedFiles::open_folder(Entry& entry) {
  const std::filesystem::path parent =
      std::filesystem::path(entry.destination).parent_path();
  const std::string name = parent.empty() ? "." : parent.string();
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (folders_[i].name == name) {
      entry.folder = i;
      return true;
    }
  }
  Folder folder{name, File::open_folder(name), {}};
  if (!folder.file.is_open() || !folder.file.identify(folder.identity)) {
    return false;
  }
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (folders_[i].identity == folder.identity) {
      entry.folder = i;
      return true;
    }
  }
  entry.folder = folders_.size();
  folders_.push_back(std::move(folder));
  return true;
}

// Readable by the user alone until it is the old file's.
bool ReplacedFiles::create_temporary(Entry& entry) {
  const std::string& folder = folders_[entry.folder].name;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Moved, not copied, once the file exists: a copy could fail for want
    // of memory and leave the file behind, unnamed.
    std::string name = entry.hidden_name(folder);
    const HeldSignals held;
    entry.file = File::create_new(name, entry.replacing ? 0600 : 0666);
    if (entry.file.is_open()) {
      entry.temporary = std::move(name);
      entry.slot = remove_on_signal(entry.temporary);
      return !entry.replacing || take_over(entry.file, entry.old);
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

Status ReplacedFiles::commit() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].file.sync() || !entries_[i].file.close()) {
      return cant_write(i);
    }
  }
  // One order for every run, so that no two runs each hold a lock that
  // the other awaits.
  std::vector<std::size_t> order(folders_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const FileIdentity& x = folders_[a].identity;
    const FileIdentity& y = folders_[b].identity;
    return std::tie(x.device, x.inode) < std::tie(y.device, y.inode);
  });
  for (const std::size_t i : order) {
    if (!folders_[i].file.lock()) return cant_write(first_in(i));
  }
  const HeldSignals held;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!keep_old(entries_[i])) {
      remove_leftovers();
      return cant_write(i);
    }
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!rename_into_place(entries_[i])) {
      put_back(i);
      remove_leftovers();
      return cant_write(i);
    }
  }
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (!folders_[i].file.sync()) {
      put_back(entries_.size());
      remove_leftovers();
      return cant_write(first_in(i));
    }
  }
  remove_leftovers();  // the old files' links
  committed_ = true;
  // Only read: closing them loses nothing, and releases the locks.
  for (Folder& folder : folders_) static_cast<void>(folder.file.close());
  return Status::ok();
}

// The first entry whose destination is in folders_[folder].
std::size_t ReplacedFiles::first_in(std::size_t folder) const {
  std::size_t i = 0;
  while (entries_[i].folder != folder) {
    ++i;
    assert(i < entries_.size());
  }
  return i;
}

// A hard link keeps the old file whole while its name gets the new one. A
// lone file needs none to be replaced, since its rename is atomic, so on a
// file system that makes no hard links it goes without.
bool ReplacedFiles::keep_old(Entry& entry) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = entry.hidden_name(folders_[entry.folder].name);
    if (retry_interrupted([&] {
          return ::link(entry.destination.c_str(), name.c_str());
        }) == 0) {
      entry.kept = std::move(name);  // moved, as the temporary's name is
      entry.had_old = true;
      return true;
    }
    if (errno == ENOENT) return true;  // nothing to keep
    if (entries_.size() == 1 &&
        (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK)) {
      entry.had_old = true;  // and stays, whatever happens after the rename
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ReplacedFiles::rename_into_place(Entry& entry) {
  if (!rename_retried(entry.temporary, entry.destination)) return false;
  forget_on_signal(entry.slot);
  entry.temporary.clear();
  return true;
}

// Undoes the renames of the first `renamed` entries. An old file that
// cannot be put back stays under its link's name, not lost.
void ReplacedFiles::put_back(std::size_t renamed) {
  for (std::size_t i = 0; i < renamed; ++i) {
    Entry& entry = entries_[i];
    if (entry.had_old) {
      if (!entry.kept.empty()) {
        static_cast<void>(rename_retried(entry.kept, entry.destination));
      }
      entry.kept.clear();
    } else {
      unlink_retried(entry.destination);
    }
  }
}

// Removes every temporary and link that is left.
void ReplacedFiles::remove_leftovers() {
  const HeldSignals held;
  for (Entry& entry : entries_) {
    if (!entry.temporary.empty()) {
      unlink_retried(entry.temporary);
      forget_on_signal(entry.slot);
      entry.temporary.clear();
    }
    if (!entry.kept.empty()) unlink_retried(entry.kept);
    entry.kept.clear();
  }
}

Status replace_together(std::string program, std::span<const NewFile> files) {
  std::vector<std::string> paths;
  for (const NewFile& file : files) paths.push_back(file.path);
  ReplacedFiles replaced(std::move(program), paths);
  if (Status s = replaced.create(); !s.is_ok()) return s;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!replaced.file(i).write_all(files[i].bytes)) {
      return replaced.cant_write(i);
    }
  }
  return replaced.commit();
}

}  // namespace base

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

#include "base/input_file.h"
#include "base/link_chain.h"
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

CallResult rename_retried(const std::string& from, const std::string& to) {
  if (retry_interrupted([&] { return ::rename(from.c_str(), to.c_str()); }) ==
      0) {
    return CallResult::ok();
  }
  return CallResult::of_errno();
}

void unlink_retried(const std::string& name) {
  static_cast<void>(retry_interrupted([&] { return ::unlink(name.c_str()); }));
}

// The file's owner, group and permission bits, as a stat gave them.
struct Ownership {
  uid_t owner;
  gid_t group;
  mode_t permissions;
};

CallResult follow(const std::string& name, std::string& path,
                  Destination& destination, Ownership& old,
                  FileIdentity& file) {
  LinkEnd end;
  if (const CallResult r = follow_links(name, end); !r.is_ok()) return r;
  path = end.path.string();
  if (!end.exists) {
    destination = Destination::missing;
    return CallResult::ok();
  }
  old = {end.status.st_uid, end.status.st_gid,
         static_cast<mode_t>(end.status.st_mode & 0777)};
  file = {end.status.st_dev, end.status.st_ino};
  destination =
      S_ISREG(end.status.st_mode) ? Destination::regular : Destination::other;
  return CallResult::ok();
}

// The input of this run that `file` is, if any. Replacing it would lose
// what the new file was made from; where the input has a name of its own
// (a hard link), that name would keep it, but the two names that were one
// file would part without a word.
const OpenedInput* input_at(const FileIdentity& file) {
  for (const OpenedInput& input : opened_inputs()) {
    if (input.file == file) return &input;
  }
  return nullptr;
}

// As open(2) would judge a write, by the effective user and groups.
CallResult may_write(const std::string& path) {
  if (retry_interrupted([&] {
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS);
      }) == 0) {
    return CallResult::ok();
  }
  return CallResult::of_errno();
}

// In a sticky folder only the owner of a file, or of the folder, may
// rename over it or remove it (root aside), so the rename into place would
// fail, and the old file's hidden link could not be removed: refused first
// as the rename would be.
CallResult may_replace(uid_t file_owner, uid_t folder_owner,
                       mode_t folder_mode) {
  const uid_t user = ::geteuid();
  if ((folder_mode & S_ISVTX) == 0 || user == 0 || user == file_owner ||
      user == folder_owner) {
    return CallResult::ok();
  }
  return CallResult::failure(EPERM);
}

// Where fchown is refused as the system's rule, not as a failure: another
// owner (EPERM) or one this user namespace cannot name (EINVAL).
bool refused(int error) { return error == EPERM || error == EINVAL; }

// Gives `file` the old file's group and, where the user may, its owner,
// and then its permission bits.
CallResult take_over(File& file, const Ownership& old) {
  if (const CallResult both = file.change_owner(old.owner, old.group);
      !both.is_ok()) {
    if (!refused(both.error())) return both;
    if (const CallResult group =
            file.change_owner(static_cast<uid_t>(-1), old.group);
        !group.is_ok() && !refused(group.error())) {
      return group;
    }
  }
  return file.change_permissions(old.permissions);
}

}  // namespace

CallResult destination_of(const std::string& name, std::string& path,
                          Destination& destination) {
  Ownership unused;
  FileIdentity file;
  return follow(name, path, destination, unused, file);
}

struct ReplacedFiles::Folder {
  std::string name;
  File file;  // open to be locked and synced
  FileIdentity identity;
  uid_t owner = 0;
  mode_t mode = 0;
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

Status ReplacedFiles::cant_write(std::size_t i, const CallResult& cause) const {
  return Status::failure(program_ + ": can't write " + entries_[i].path, cause);
}

File& ReplacedFiles::file(std::size_t i) { return entries_[i].file; }

Status ReplacedFiles::create() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    Destination destination;
    FileIdentity file;
    if (const CallResult r =
            follow(entry.path, entry.destination, destination, entry.old, file);
        !r.is_ok()) {
      return cant_write(i, r);
    }
    switch (destination) {
      case Destination::missing:
        break;
      case Destination::regular:
        if (const OpenedInput* input = input_at(file)) {
          return Status::failure(program_ + ": can't write " + entry.path +
                                 ": the same file as " + input->label + "\n");
        }
        if (const CallResult r = may_write(entry.destination); !r.is_ok()) {
          return cant_write(i, r);
        }
        entry.replacing = true;
        break;
      case Destination::other:
        return Status::failure(program_ + ": can't write " + entry.path +
                               ": not a regular file\n");
    }
    if (const CallResult r = open_folder(entry); !r.is_ok()) {
      return cant_write(i, r);
    }
    // Two names that lead to one file would leave it the last one's
    // content, the others' lost with a success.
    for (std::size_t j = 0; j < i; ++j) {
      if (entries_[j].folder == entry.folder &&
          std::filesystem::path(entries_[j].destination).filename() ==
              std::filesystem::path(entry.destination).filename()) {
        return Status::failure(program_ + ": can't write " + entry.path +
                               ": the same file as " + entries_[j].path +
                               "\n");
      }
    }
    if (entry.replacing) {
      const Folder& folder = folders_[entry.folder];
      if (const CallResult r =
              may_replace(entry.old.owner, folder.owner, folder.mode);
          !r.is_ok()) {
        return cant_write(i, r);
      }
    }
    if (const CallResult r = create_temporary(entry); !r.is_ok()) {
      return cant_write(i, r);
    }
  }
  return Status::ok();
}

// The destination's folder, opened once however many files it holds.
CallResult ReplacedFiles::open_folder(Entry& entry) {
  const std::filesystem::path parent =
      std::filesystem::path(entry.destination).parent_path();
  const std::string name = parent.empty() ? "." : parent.string();
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (folders_[i].name == name) {
      entry.folder = i;
      return CallResult::ok();
    }
  }
  Folder folder{name, File(), {}};
  if (const CallResult r = folder.file.open_folder(name); !r.is_ok()) return r;
  if (const CallResult r = folder.file.identify(folder.identity); !r.is_ok()) {
    return r;
  }
  if (const CallResult r =
          folder.file.owner_and_mode(folder.owner, folder.mode);
      !r.is_ok()) {
    return r;
  }
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (folders_[i].identity == folder.identity) {
      entry.folder = i;
      return CallResult::ok();
    }
  }
  entry.folder = folders_.size();
  folders_.push_back(std::move(folder));
  return CallResult::ok();
}

// Readable by the user alone until it is the old file's.
CallResult ReplacedFiles::create_temporary(Entry& entry) {
  const std::string& folder = folders_[entry.folder].name;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Moved, not copied, once the file exists: a copy could fail for want
    // of memory and leave the file behind, unnamed.
    std::string name = entry.hidden_name(folder);
    const HeldSignals held;
    const CallResult created =
        entry.file.create_new(name, entry.replacing ? 0600 : 0666);
    if (created.is_ok()) {
      entry.temporary = std::move(name);
      entry.slot = remove_on_signal(entry.temporary);
      return entry.replacing ? take_over(entry.file, entry.old)
                             : CallResult::ok();
    }
    if (created.error() != EEXIST) return created;
  }
  return CallResult::failure(EEXIST);
}

Status ReplacedFiles::commit() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (const CallResult r = entries_[i].file.sync(); !r.is_ok()) {
      return cant_write(i, r);
    }
    if (const CallResult r = entries_[i].file.close(); !r.is_ok()) {
      return cant_write(i, r);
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
    if (const CallResult r = folders_[i].file.lock(); !r.is_ok()) {
      return cant_write(first_in(i), r);
    }
  }
  const HeldSignals held;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (const CallResult r = keep_old(entries_[i]); !r.is_ok()) {
      remove_leftovers();
      return cant_write(i, r);
    }
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (const CallResult r = rename_into_place(entries_[i]); !r.is_ok()) {
      put_back(i);
      remove_leftovers();
      return cant_write(i, r);
    }
  }
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (const CallResult r = folders_[i].file.sync(); !r.is_ok()) {
      put_back(entries_.size());
      remove_leftovers();
      return cant_write(first_in(i), r);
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
CallResult ReplacedFiles::keep_old(Entry& entry) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = entry.hidden_name(folders_[entry.folder].name);
    if (retry_interrupted([&] {
          return ::link(entry.destination.c_str(), name.c_str());
        }) == 0) {
      entry.kept = std::move(name);  // moved, as the temporary's name is
      entry.had_old = true;
      return CallResult::ok();
    }
    const int error = errno;
    if (error == ENOENT) return CallResult::ok();  // nothing to keep
    if (entries_.size() == 1 &&
        (error == EPERM || error == EOPNOTSUPP || error == EMLINK)) {
      entry.had_old = true;  // and stays, whatever happens after the rename
      return CallResult::ok();
    }
    if (error != EEXIST) return CallResult::failure(error);
  }
  return CallResult::failure(EEXIST);
}

CallResult ReplacedFiles::rename_into_place(Entry& entry) {
  if (const CallResult r = rename_retried(entry.temporary, entry.destination);
      !r.is_ok()) {
    return r;
  }
  forget_on_signal(entry.slot);
  entry.temporary.clear();
  return CallResult::ok();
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
    if (const CallResult r = replaced.file(i).write_all(files[i].bytes);
        !r.is_ok()) {
      return replaced.cant_write(i, r);
    }
  }
  return replaced.commit();
}

}  // namespace base

#include "base/replaced_files.h"

#include <limits.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "base/retry.h"
#include "base/signal_cleanup.h"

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

}  // namespace

struct ReplacedFiles::Entry {
  std::string path;
  File file;              // the temporary, until it is closed
  std::string temporary;  // empty once renamed or removed
  int slot = -1;          // the temporary's, for removal on a signal
  std::string kept;       // the link to the old file, while there is one
  bool had_old = false;   // whether there was a file at `path`

  // ".NAME.XXXXXX" beside the file, short enough for any file system.
  std::string hidden_name(const std::string& folder) const {
    const std::string name = std::filesystem::path(path).filename().string();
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
  const std::filesystem::path folder =
      std::filesystem::path(paths.front()).parent_path();
  folder_name_ = folder.empty() ? "." : folder.string();
  for (const std::string& path : paths) {
    assert(std::filesystem::path(path).parent_path() == folder);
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
  folder_ = File::open_folder(folder_name_);
  if (!folder_.is_open()) return cant_write(0);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      const std::string name = entry.hidden_name(folder_name_);
      const HeldSignals held;
      entry.file = File::create_new(name);
      if (entry.file.is_open()) {
        entry.temporary = name;
        entry.slot = remove_on_signal(name);
        break;
      }
      if (errno != EEXIST) break;
    }
    if (!entry.file.is_open()) return cant_write(i);
  }
  return Status::ok();
}

Status ReplacedFiles::commit() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].file.sync() || !entries_[i].file.close()) {
      return cant_write(i);
    }
  }
  if (!folder_.lock()) return cant_write(0);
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
  if (!folder_.sync()) {
    put_back(entries_.size());
    remove_leftovers();
    return cant_write(0);
  }
  remove_leftovers();  // the old files' links
  committed_ = true;
  // Only read: closing it loses nothing, and releases the lock.
  static_cast<void>(folder_.close());
  return Status::ok();
}

// A hard link keeps the old file whole while its name gets the new one. A
// lone file needs none to be replaced, since its rename is atomic, so on a
// file system that makes no hard links it goes without.
bool ReplacedFiles::keep_old(Entry& entry) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = entry.hidden_name(folder_name_);
    if (retry_interrupted(
            [&] { return ::link(entry.path.c_str(), name.c_str()); }) == 0) {
      entry.kept = name;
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
  if (!rename_retried(entry.temporary, entry.path)) return false;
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
        static_cast<void>(rename_retried(entry.kept, entry.path));
      }
      entry.kept.clear();
    } else {
      unlink_retried(entry.path);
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

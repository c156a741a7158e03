// Files in one folder replaced together or not at all.
//
// A run that ends, however it ends, leaves either every file new or every
// file as it was (or missing, if it was), and none of its temporary files.
// Each new file is written under a hidden temporary name beside the file it
// replaces, ".NAME.XXXXXX" with a random suffix created exclusively (a name
// that is taken, such as a leftover of a killed run, is passed over, so no
// leftover can block a run). When every one is complete, the folder is
// locked (flock(2) on the folder itself, so nothing is left behind) and,
// with SIGHUP, SIGINT, SIGQUIT and SIGTERM held, each old file gets a
// hidden hard link, the temporaries are renamed into place, the folder is
// synced and the links are removed.
//
// What holds at each point of failure:
// - opening the folder; creating, writing, syncing or closing a temporary;
//   taking the lock; linking an old file: nothing has been replaced; the
//   temporaries and links made so far are removed.
// - renaming the k-th file into place: the files renamed before it are put
//   back from their links (or removed, where there was no old file); the
//   rest are removed as above.
// - syncing the folder after the renames: every file is put back, as
//   above, and the run fails.
// - putting an old file back (a second failure): its old content is kept
//   under the hidden link's name rather than lost, and the run fails.
// - removing a link after everything else succeeded: the files are new and
//   in place for good, so the run has succeeded; the link stays behind.
// - one of the four signals while the temporaries are written or the lock
//   awaited: a handler removes the temporaries and the signal ends the
//   program. During the renames it waits until the files are all new or
//   all old again, and ends the program then.
// - a second run into the folder: it waits for the lock, so the files left
//   are all from one run, the one that renamed last.
// - SIGKILL or a crash of the program: the temporaries stay behind, hidden;
//   nothing is replaced before the renames, and no later run trips over
//   them. A crash of the machine during the renames can still leave some
//   files new and others old: only a run that ends can keep the promise.
//
// Several files need a file system that makes hard links when a file
// already exists (every Linux one does; FAT does not) and flock on the
// folder. A lone file is replaced without a link where links cannot be
// made: its rename alone is atomic, but should syncing the folder fail
// after it, the new file stays in place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/status.h"

namespace base {

class ReplacedFiles {
 public:
  // `paths`: the files to replace, all in one folder, each named as the
  // user should read it. Every failure is the line "PROGRAM: can't write
  // PATH" naming the file whose step failed (the first, for a step of the
  // folder's own).
  ReplacedFiles(std::string program, const std::vector<std::string>& paths);
  // Removes the temporaries, unless commit() succeeded.
  ~ReplacedFiles();
  ReplacedFiles(const ReplacedFiles&) = delete;
  ReplacedFiles& operator=(const ReplacedFiles&) = delete;

  // Opens the folder and creates a temporary for each path.
  Status create();
  // The temporary of paths[i], open for writing the whole new content.
  File& file(std::size_t i);
  // The failure line of paths[i], for a write that failed.
  Status cant_write(std::size_t i) const;
  // Syncs and closes the temporaries and puts them in place, together.
  Status commit();

 private:
  struct Entry;
  bool keep_old(Entry& entry);
  bool rename_into_place(Entry& entry);
  void put_back(std::size_t renamed);
  void remove_leftovers();

  std::string program_;
  std::string folder_name_;
  File folder_;
  std::vector<Entry> entries_;
  bool committed_ = false;
};

// A new file and all its bytes.
struct NewFile {
  std::string path;
  std::span<const std::uint8_t> bytes;
};

// Replaces all of `files` together through ReplacedFiles.
Status replace_together(std::string program, std::span<const NewFile> files);

}  // namespace base

// Files replaced together or not at all.
//
// A run that ends, however it ends, leaves either every file new or every
// file as it was (or missing, if it was), and none of its temporary files.
//
// What is replaced: each name is followed through its symbolic links to the
// file they lead to, the destination, so that a link stays a link and the
// file it leads to gets the new content; links into other folders are
// followed too. A destination must be missing or a regular file that the
// user may write (as open(2) would judge it): a file the user may not
// write, or a folder, device or pipe, is refused before anything is
// written, as a direct open of it would fail. So is one of the run's
// inputs, as base/input_file.h opened them, by whatever name leads there
// (a link, a hard link, /proc/self/fd/N): the new file would take the
// place of what it was made from. So is another user's file in
// a sticky folder (mode 1777, as /tmp) that is not the user's either: only
// the owner may rename over it, and the rename, and the removal of the old
// file's link, would fail (EPERM) after the link was made.
//
// Each new file is written under a hidden temporary name beside its
// destination, ".NAME.XXXXXX" with a random suffix created exclusively (a
// name that is taken, such as a leftover of a killed run, is passed over,
// so no leftover can block a run). A temporary replacing a file is made
// readable by the user alone, then given the old file's owner and group
// (where the system allows it: owner as root, group where the user belongs
// to it) and permission bits (rwx for user, group and others); one for a
// missing file gets 0666 less the umask. When every one is complete, each
// destination's folder is locked (flock(2) on the folder itself, so nothing
// is left behind; several in one order, so two runs cannot wait on each
// other) and, with the ending signals held (base/signal_cleanup.h), each
// old file gets a hidden hard link, the temporaries are renamed into place,
// the folders are synced and the links are removed.
//
// What holds at each point of failure:
// - following a name; opening a folder; creating, owning, writing, syncing
//   or closing a temporary; taking a lock; linking an old file: nothing has
//   been replaced; the temporaries and links made so far are removed.
// - renaming the k-th file into place: the files renamed before it are put
//   back from their links (or removed, where there was no old file); the
//   rest are removed as above.
// - syncing a folder after the renames: every file is put back, as above,
//   and the run fails.
// - putting an old file back (a second failure): its old content is kept
//   under the hidden link's name rather than lost, and the run fails.
// - removing a link after everything else succeeded: the files are new and
//   in place for good, so the run has succeeded; the link stays behind.
// - a signal while the temporaries are written or a lock awaited: a handler
//   removes the temporaries and the signal ends the program. During the
//   renames it waits until the files are all new or all old again, and
//   ends the program then.
// - a second run into the folder: it waits for the lock, so the files left
//   are all from one run, the one that renamed last.
// - SIGKILL or a crash of the program: the temporaries stay behind, hidden;
//   nothing is replaced before the renames, and no later run trips over
//   them. A crash of the machine during the renames can still leave some
//   files new and others old: only a run that ends can keep the promise.
//
// Several files need a file system that makes hard links when a file
// already exists (every Linux one does; FAT does not) and flock on the
// folders. A lone file is replaced without a link where links cannot be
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

// Where a name leads once its symbolic links are followed.
enum class Destination {
  missing,  // nothing yet: a file made there is made where the links lead
  regular,  // a regular file
  other,    // a folder, device, pipe or socket
};
// Fails for a link that loops (ELOOP) or a call that fails on the way.
CallResult destination_of(const std::string& name, std::string& path,
                          Destination& destination);

class ReplacedFiles {
 public:
  // `paths`: the files to replace, all in one folder, each named as the
  // user should read it. Every failure is the line "PROGRAM: can't write
  // PATH: REASON" naming the file whose step failed (the first of a folder,
  // for a step of the folder's own) and the failed call's reason, "not a
  // regular file" for a destination that is none, or "the same file as
  // NAME" for one that another path, or an input, leads to (an input named
  // as messages call it).
  ReplacedFiles(std::string program, const std::vector<std::string>& paths);
  // Removes the temporaries, unless commit() succeeded.
  ~ReplacedFiles();
  ReplacedFiles(const ReplacedFiles&) = delete;
  ReplacedFiles& operator=(const ReplacedFiles&) = delete;

  // Finds each destination, opens the folders and creates a temporary for
  // each path.
  Status create();
  // The temporary of paths[i], open for writing the whole new content.
  File& file(std::size_t i);
  // The failure line of paths[i], for a write that failed.
  Status cant_write(std::size_t i, const CallResult& cause) const;
  // Syncs and closes the temporaries and puts them in place, together.
  Status commit();

 private:
  struct Entry;
  struct Folder;
  CallResult open_folder(Entry& entry);
  CallResult create_temporary(Entry& entry);
  CallResult keep_old(Entry& entry);
  CallResult rename_into_place(Entry& entry);
  std::size_t first_in(std::size_t folder) const;
  void put_back(std::size_t renamed);
  void remove_leftovers();

  std::string program_;
  std::vector<Folder> folders_;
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

// Where sepview's picture goes, written through a buffer, every write and
// the end checked.
//
// A new or regular FILE is replaced only by a complete picture, by the
// rule of base/replaced_files.h: a failure leaves it as it was, and no
// temporary beside it; a symbolic link to a regular file (or to nothing
// yet) has what it leads to replaced and stays a link, and a file kept
// keeps its mode and owner. Standard output, and a FILE that is or leads
// to a device or a pipe (/dev/stdout), are written in place, since they
// cannot be replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/replaced_files.h"
#include "base/status.h"

namespace view {

// "sepview: can't write NAME: REASON", or "standard output" for an empty
// name.
base::Status cant_write(const std::string& name, const base::CallResult& cause);

class Output {
 public:
  // Takes the buffer's memory, before any file is opened.
  Output();
  // `name` empty: standard output.
  base::Status open(const std::string& name);
  base::Status write(std::span<const std::uint8_t> bytes);
  // Writes what is buffered and closes, or puts the picture in place; the
  // picture is complete only then.
  base::Status finish();

 private:
  base::Status flush();
  // The file being written: the replacement's temporary, or else in place.
  base::File& file() { return replaced_ ? replaced_->file(0) : in_place_; }

  std::string name_;
  std::optional<base::ReplacedFiles> replaced_;
  base::File in_place_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace view

// What the names "RED", "BLUE" and "GREEN" lead to, examined before any of
// them is opened. A run empties its planes, so it must know before it opens
// or makes one whether that would destroy an input, write two planes into
// one file, or put the run's messages among a plane's bytes.
//
// A name leads to the file it names, links followed, or, where there is no
// such file yet, to the place where opening the name would create one: a
// symbolic link to a plane that is still missing leads where that plane will
// be made. A character device (/dev/null, a terminal) keeps no bytes that
// writes could mix, so a plane that leads to one is the same as nothing.
//
// Names alone cannot tell what a descriptor the run opens later will be
// (/proc/self/fd/N), so the run checks what each plane opened as well.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <utility>

#include "base/file.h"
#include "base/planes.h"

namespace separation {

class PlaneTargets {
 public:
  // Examines the three names. A name that cannot be examined (a link that
  // loops, an I/O error) is noted, not a failure.
  static PlaneTargets examine();

  // Whether `file`, open as an input, is a plane (base::one_file).
  bool include(const base::OpenedFile& file) const;
  // Whether `file`, a standard stream, is a plane.
  bool include(const base::FileIdentity& file) const;

  // The first two planes, in write order, that lead to one file.
  std::optional<std::pair<base::PlaneFile, base::PlaneFile>> same_file() const;

  // The first plane, in write order, whose name could not be examined.
  std::optional<base::PlaneFile> unexamined() const;

 private:
  enum class Kind { existing, device, to_be_made, unexamined };
  struct Target {
    Kind kind = Kind::unexamined;
    base::OpenedFile file{};        // an existing file
    std::filesystem::path made_at;  // where a missing one will be made
  };

  static Target target_of(const char* name);
  static Target place_to_be_made(const char* name);
  static bool same(const Target& a, const Target& b);

  std::array<Target, 3> targets_;  // in write order
};

}  // namespace separation

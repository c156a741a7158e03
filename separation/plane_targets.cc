#include "plane_targets.h"

#include <cerrno>

#include "base/link_chain.h"

namespace separation {

namespace {

namespace fs = std::filesystem;

constexpr const std::array<base::PlaneFile, 3>& kPlanes =
    base::kPlanesInWriteOrder;

// As the name stands: "link/.." is where the link leads, not ".", so no
// name is made shorter by reading it.
fs::path folder_of(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Two folders are one when their names are, or else their identities.
bool same_folder(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  base::FileIdentity first, second;
  return base::identify_existing(a, first).is_ok() &&
         base::identify_existing(b, second).is_ok() && first == second;
}

}  // namespace

PlaneTargets PlaneTargets::examine() {
  PlaneTargets planes;
  for (std::size_t i = 0; i < kPlanes.size(); ++i) {
    planes.targets_[i] = target_of(kPlanes[i].name);
  }
  return planes;
}

PlaneTargets::Target PlaneTargets::target_of(const char* name) {
  Target target;
  const base::CallResult found = base::examine_existing(name, target.file);
  if (found.error() == ENOENT) return place_to_be_made(name);
  target.kind = !found.is_ok() ? Kind::unexamined
                : target.file.type == base::FileType::character_device
                    ? Kind::device
                    : Kind::existing;
  return target;
}

// Opening a missing name to write follows its links and makes the file
// that the last of them names; a name that is no link is made as it is.
PlaneTargets::Target PlaneTargets::place_to_be_made(const char* name) {
  Target target;
  base::LinkEnd end;
  // Anything at the end is a file that appeared since stat looked.
  if (!base::follow_links(name, end).is_ok() || end.exists) return target;
  target.kind = Kind::to_be_made;
  target.made_at = end.path;
  return target;
}

bool PlaneTargets::same(const Target& a, const Target& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::existing:
      return base::one_file(a.file, b.file);
    case Kind::to_be_made:
      return a.made_at.filename() == b.made_at.filename() &&
             same_folder(folder_of(a.made_at), folder_of(b.made_at));
    case Kind::device:
    case Kind::unexamined:
      return false;
  }
  return false;
}

bool PlaneTargets::include(const base::OpenedFile& file) const {
  for (const Target& target : targets_) {
    if (target.kind == Kind::existing && base::one_file(target.file, file)) {
      return true;
    }
  }
  return false;
}

bool PlaneTargets::include(const base::FileIdentity& file) const {
  for (const Target& target : targets_) {
    if (target.kind == Kind::existing && target.file.identity == file) {
      return true;
    }
  }
  return false;
}

std::optional<std::pair<base::PlaneFile, base::PlaneFile>>
PlaneTargets::same_file() const {
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    for (std::size_t j = i + 1; j < targets_.size(); ++j) {
      if (same(targets_[i], targets_[j])) {
        return std::pair(kPlanes[i], kPlanes[j]);
      }
    }
  }
  return std::nullopt;
}

std::optional<base::PlaneFile> PlaneTargets::unexamined() const {
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (targets_[i].kind == Kind::unexamined) return kPlanes[i];
  }
  return std::nullopt;
}

}  // namespace separation

// A name's symbolic links followed one at a time, as open(2) follows them,
// to the first name on the way that is no link: the file that the name
// leads to or, where nothing is there, the place where opening the name to
// write would make one. A relative link is read from the folder of the
// link that holds it, and nothing is made shorter by reading it ("link/.."
// stays as it stands). At most 40 links are followed, as many as Linux
// follows in one name.
#pragma once

#include <sys/stat.h>

#include <filesystem>

#include "base/call_result.h"

namespace base {

struct LinkEnd {
  std::filesystem::path path;  // the first name that is no link
  bool exists = false;         // whether anything is there
  struct stat status {};       // what lstat tells of it, where it exists
};

// Fails with ELOOP for a longer chain, or with the errno of an lstat (other
// than ENOENT, which is the end) or of a readlink that failed.
CallResult follow_links(const std::filesystem::path& name, LinkEnd& end);

}  // namespace base

// Everything a folder holds, by relative name, so that a test can tell
// exactly what a run changed, added or left behind.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "test_support.h"

namespace tests {

// Each file's bytes by its name relative to the folder; a folder or any
// other file that is not a regular file has an entry with no bytes and a
// name ending in "/" (a folder) or "@" (anything else).
using FolderSnapshot = std::map<std::string, Bytes>;

inline FolderSnapshot snapshot(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  FolderSnapshot entries;
  for (auto it = fs::recursive_directory_iterator(folder);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(folder).string();
    const fs::file_type type = it->symlink_status().type();
    if (type == fs::file_type::directory) {
      entries[name + "/"] = {};
    } else if (type == fs::file_type::regular) {
      entries[name] = read_file(it->path());
    } else {
      entries[name + "@"] = {};
      it.disable_recursion_pending();  // a link, even one that loops
    }
  }
  return entries;
}

// The names in `after` that are in neither `before` nor `expected`.
inline std::vector<std::string> added_names(const FolderSnapshot& before,
                                            const FolderSnapshot& expected,
                                            const FolderSnapshot& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name) && !expected.contains(name)) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace tests

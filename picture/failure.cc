/*
 * Builds the failures that name a picture, each as a base::Status holding one line that starts
 * with "sepindex: " and ends in a newline. All but out_of_memory pass their wording through
 * picture_failure, which adds the program and picture names.
 */
#include "picture/failure.h"

#include <algorithm>

namespace indexing {

base::Status picture_failure(const std::string& name, const std::string& what) {
  return base::Status::failure("sepindex: " + name + ": " + what + "\n");
}

base::Status bad_picture(const std::string& name, const char* format,
                         const std::string& reason) {
  // A library's words may end in a newline, or hold one: the failure is
  // one line.
  std::string said = reason;
  std::replace(said.begin(), said.end(), '\n', ' ');
  // Newlines are blanks by now, so one trim drops both: "bad marker\n" ends as "bad marker". If
  // nothing but blanks is left, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole
  // text is erased.
  said.erase(said.find_last_not_of(' ') + 1);
  return picture_failure(name, "bad " + std::string(format) + ": " + said);
}

base::Status built_without(const std::string& name, const char* format) {
  return picture_failure(name, "this sepindex was built without " +
                                   std::string(format) + " support");
}

base::Status not_read(const std::string& name, const std::string& what) {
  return picture_failure(name, what + ", which sepindex does not read");
}

base::Status out_of_memory(const std::string& name) {
  return base::Status::failure("sepindex: not enough memory for " + name +
                               "\n");
}

base::Status cannot_load(const std::string& name, const char* library,
                         const std::string& reason) {
  return picture_failure(name,
                         "cannot load " + std::string(library) + ": " + reason);
}

}  // namespace indexing

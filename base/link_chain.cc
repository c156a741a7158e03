#include "base/link_chain.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/retry.h"

namespace base {

namespace {

constexpr int kMaxLinks = 40;

// What a symbolic link says, as it says it.
CallResult read_link(const std::filesystem::path& link,
                     std::filesystem::path& target) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t got = ::readlink(link.c_str(), text.data(), text.size());
    if (got < 0) return CallResult::of_errno();
    if (static_cast<std::size_t>(got) < text.size()) {
      text.resize(static_cast<std::size_t>(got));
      target = text;
      return CallResult::ok();
    }
    text.resize(2 * text.size());  // perhaps cut off: read it again
  }
}

}  // namespace

CallResult follow_links(const std::filesystem::path& name, LinkEnd& end) {
  std::filesystem::path at = name;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status;
    if (retry_interrupted([&] { return ::lstat(at.c_str(), &status); }) != 0) {
      if (errno != ENOENT) return CallResult::of_errno();
      end = {at, false, {}};
      return CallResult::ok();
    }
    if (!S_ISLNK(status.st_mode)) {
      end = {at, true, status};
      return CallResult::ok();
    }
    std::filesystem::path link;
    if (const CallResult r = read_link(at, link); !r.is_ok()) return r;
    at = link.is_absolute() ? link : at.parent_path() / link;
  }
  // What open(2) itself says of a chain longer than it follows.
  return CallResult::failure(ELOOP);
}

}  // namespace base

#include "base/exit.h"

#include <cstdio>

namespace base {

int exit_status(const Status& status) {
  if (status.is_ok()) return 0;
  std::fputs(status.line().c_str(), stderr);
  return 1;
}

int help(const char* usage) {
  std::fputs(usage, stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

int usage_error(const char* usage) {
  std::fputs(usage, stderr);
  return 2;
}

}  // namespace base

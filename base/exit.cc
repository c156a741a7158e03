#include "base/exit.h"

#include <cstdio>

namespace base {

int exit_status(const Status& status) {
  if (status.is_ok()) return 0;
  std::fputs(status.line().c_str(), stderr);
  return 1;
}

}  // namespace base

/*
 * Turns a failed call's errno into the system's message text.
 */
#include "base/call_result.h"

#include <cstring>

namespace base {

std::string CallResult::reason() const {
  assert(error_ != 0);
  return std::strerror(error_);
}

}  // namespace base

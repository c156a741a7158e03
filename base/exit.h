// How every program ends: the one line of a failure on standard error, and
// an exit status that tells the truth (0 done, 1 failed, 2 a usage error).
#pragma once

#include "base/status.h"

namespace base {

// Prints a failure's line and gives 1; gives 0 after success.
int exit_status(const Status& status);

// Prints the usage on standard output, as asked for, and gives 0, or 1 when
// it could not be written.
int help(const char* usage);

// Prints the usage on standard error, after whatever the caller said was
// wrong, and gives 2.
int usage_error(const char* usage);

}  // namespace base

// How every program ends after a run: the one line of a failure on standard
// error, and an exit status that tells the truth (0 done, 1 failed). A
// companion's usage errors, status 2, end in base/options.h.
#pragma once

#include "base/status.h"

namespace base {

// Prints a failure's line and gives 1; gives 0 after success.
int exit_status(const Status& status);

}  // namespace base

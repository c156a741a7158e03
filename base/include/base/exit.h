// How every program ends after a run: the one line of a failure on standard
// error, and an exit status that tells the truth (0 done, 1 failed). A
// companion's usage errors, status 2, end in base/options.h.
#pragma once

#include <new>

#include "base/status.h"

namespace base {

// Prints a failure's line and gives 1; gives 0 after success.
int exit_status(const Status& status);

// Runs `run`, the whole of a program's work, which gives an exit status.
// Memory that runs out (std::bad_alloc) ends it with status 1, once the
// run, unwinding, has given back what it held and removed its temporaries:
// `out_of_memory` then prints the program's line for it, with nothing
// allocated, since even a line could fail to be.
template <typename Run, typename OutOfMemory>
int exit_status_within_memory(const Run& run,
                              const OutOfMemory& out_of_memory) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    out_of_memory();
    return 1;
  }
}

}  // namespace base

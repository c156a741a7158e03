// How every program ends after a run: the one line of a failure on standard
// error, and an exit status that tells the truth (0 done, 1 failed). A
// companion's usage errors, status 2, end in base/options.h.
#pragma once

#include <new>

#include "base/status.h"

namespace base {

// Prints a failure's line and gives 1; gives 0 after success.
int exit_status(const Status& status);

// Takes the memory that running out will need, for the program's whole
// life: when an allocation fails, it is given back just before
// std::bad_alloc is thrown, so that the exception and the unwinding have
// memory to use where otherwise the throw itself could fail and end the
// program with std::terminate. False when even that memory is not there.
bool hold_memory_for_running_out();

// Runs `run`, the whole of a program's work, which gives an exit status.
// Memory that runs out (std::bad_alloc) ends it with status 1, once the
// run, unwinding, has given back what it held and removed its temporaries:
// `out_of_memory` then prints the program's line for it, with nothing
// allocated, since even a line could fail to be. So does memory too short
// for the run to begin.
template <typename Run, typename OutOfMemory>
int exit_status_within_memory(const Run& run,
                              const OutOfMemory& out_of_memory) {
  if (!hold_memory_for_running_out()) {
    out_of_memory();
    return 1;
  }
  try {
    return run();
  } catch (const std::bad_alloc&) {
    out_of_memory();
    return 1;
  }
}

}  // namespace base

// Room under a limit on address space (ulimit -v, RLIMIT_AS) for a
// library that does not fail cleanly when memory runs out: libjxl aborts
// (a JXL_CHECK's trap) when an image buffer cannot be had, and libde265
// waits for ever on a worker thread it could not start. Such a decode is
// refused before it starts when what it needs does not fit beside what
// the process has mapped.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"

namespace indexing {

// "sepindex: not enough memory for NAME" when `bytes` more of address
// space do not fit under the process's limit beside what it has mapped
// now; ok without a limit, and where the limit or the mappings cannot be
// read (the decode is then left to run).
base::Status check_address_space(const std::string& name, std::uint64_t bytes);

// The address space a thread's stack takes: RLIMIT_STACK, as glibc gives
// a new thread, or glibc's 2 MiB where that has no limit or cannot be read.
std::uint64_t thread_stack_bytes();

}  // namespace indexing

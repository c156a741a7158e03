// Descriptors 0, 1 and 2 held open for the whole run.
//
// A program started with one of them closed would otherwise get that number
// for the next file it opens, and its messages, written to "standard error"
// or "standard output", would land in that file. Every program calls this
// before it opens anything.
#pragma once

namespace base {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed: for
// writing on 0 and for reading on 1 and 2, so that using one of them still
// fails as it would have, closed (a picture meant for a closed standard
// output is not lost without a word). False when that cannot be done; the
// program must then end with status 1 without writing anything.
[[nodiscard]] bool hold_standard_descriptors();

}  // namespace base

// Descriptors 0, 1 and 2 held open for the whole run.
//
// A program started with one of them closed would otherwise get that number
// for the next file it opens, and its messages, written to "standard error"
// or "standard output", would land in that file. Every program calls this
// before it opens anything.
#pragma once

namespace base {

// Puts an unconnected socket on each of descriptors 0, 1 and 2 that is
// closed. Reading or writing it fails, as the closed stream would have (a
// picture meant for a closed standard output is not lost without a word),
// and so does opening it again by name (/dev/stdin, /dev/fd/N,
// /proc/self/fd/N), which /dev/null in its place would have let read as
// empty or swallow what is written. False when that cannot be done; the
// program must then end with status 1 without writing anything.
[[nodiscard]] bool hold_standard_descriptors();

}  // namespace base

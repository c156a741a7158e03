// Descriptors 0, 1 and 2 held open for the whole run.
//
// A program started with one of them closed would otherwise get that number
// for the next file it opens, and its messages, written to "standard error"
// or "standard output", would land in that file. Every program calls this
// before it opens anything.
#pragma once

namespace base {

// Puts a placeholder on each of descriptors 0, 1 and 2 that is closed: an
// O_PATH descriptor of a socket, made through /proc/self/fd. Reading or
// writing it fails with EBADF ("Bad file descriptor"), as the closed stream
// would have (a picture meant for a closed standard output is not lost
// without a word), and opening it again by name (/dev/stdin, /dev/fd/N,
// /proc/self/fd/N) fails as opening a socket does, with ENXIO, where
// /dev/null in its place would have let it read as empty or swallow what
// is written. False when that cannot be done (/proc is not mounted, say);
// the program must then end with status 1 without writing anything.
[[nodiscard]] bool hold_standard_descriptors();

}  // namespace base

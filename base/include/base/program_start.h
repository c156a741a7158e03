// What every program does first, before it reads its command line, so that
// all it does after can end with its own line and status:
// - SIGXFSZ is ignored, unless the program was started with a handler for
//   it or ignoring it: a write past the file-size limit (ulimit -f) then
//   fails with EFBIG, like a full disk's, even that of a usage error or
//   --help, instead of ending the program without a word.
// - the standard descriptors are held (base/standard_descriptors.h).
#pragma once

namespace base {

// False when the program must end at once with status 1, writing nothing.
[[nodiscard]] bool start_program();

}  // namespace base

// The whole of an open file in memory, up to a limit, so that a caller
// knows how long the data is before it allocates for what the data holds,
// and a wrong argument naming a huge file cannot fill memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/file.h"

namespace base {

// What a file longer than the limit leaves in `bytes`: its beginning, to
// tell what it is.
inline constexpr std::size_t kBeginningBytes = 64;

// Reads `file` to its end into `bytes`. A file longer than `limit` sets
// `too_long`: one that says so is refused with only its first
// kBeginningBytes read, one that only turns out longer (a pipe) is read no
// further than `limit` + 1 bytes; either way `bytes` then holds its first
// kBeginningBytes (fewer where `limit` is less). `bytes` holds the file
// only when the read succeeded and `too_long` is false.
CallResult read_whole_file(File& file, std::uint64_t limit,
                           std::vector<std::uint8_t>& bytes, bool& too_long);

}  // namespace base

// The whole of a picture file, or of standard input, in memory: decoding
// then knows how long the data is before it allocates for any pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

namespace indexing {

// Enough for a picture of kMaxPixels in 8-bit raw PPM, and little enough
// to hold beside its pixels on a 32-bit machine.
inline constexpr std::uint64_t kMaxInputBytes = std::uint64_t{1} << 30;

// `name` "-" is standard input; `label` is what messages call the input. A
// file that says it is longer than kMaxInputBytes is refused unread.
base::Status read_input(const std::string& name, const std::string& label,
                        std::vector<std::uint8_t>& bytes);

}  // namespace indexing

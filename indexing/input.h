// The whole of a picture file, or of standard input, in memory: decoding
// then knows how long the data is before it allocates for any pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

namespace indexing {

// More than a picture of kMaxPixels needs in any format but the plain ones
// at their most verbose.
inline constexpr std::uint64_t kMaxInputBytes = std::uint64_t{4} << 30;

// `name` "-" is standard input; `label` is what messages call the input.
base::Status read_input(const std::string& name, const std::string& label,
                        std::vector<std::uint8_t>& bytes);

}  // namespace indexing

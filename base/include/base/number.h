// Whole numbers given on a command line.
#pragma once

#include <cstddef>
#include <optional>

namespace base {

// `text` as a number from 1 to `most`: decimal digits only, nothing before
// or after them; nothing otherwise.
std::optional<std::size_t> parse_positive(const char* text, std::size_t most);

}  // namespace base

#include "base/number.h"

#include <cerrno>
#include <cstdlib>

namespace base {

std::optional<std::size_t> parse_positive(const char* text, std::size_t most) {
  // strtoull would also take a sign and leading white space.
  if (*text < '0' || *text > '9') return std::nullopt;
  char* end;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || errno != 0 || value == 0 || value > most) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(value);
}

}  // namespace base

// The picture format a file's first bytes announce, told as sepindex tells
// the pictures it reads: PNG, JPEG, GIF, WebP, BMP or PNM (P1 to P6).
#pragma once

#include <optional>
#include <string_view>

namespace base {

// The format's name as messages give it ("PNG"), or nothing for bytes that
// begin no picture.
std::optional<std::string_view> picture_format(std::string_view bytes);

}  // namespace base

// The picture format a file's first bytes announce: the one place where
// sepindex tells which decoder reads a file and sepmap tells a picture
// given in place of a palette.
#pragma once

#include <optional>
#include <string_view>

namespace base {

enum class PictureFormat { png, jpeg, gif, webp, tiff, heif, jxl, bmp, pnm };

struct PictureKind {
  PictureFormat format;
  // As messages give it: "PNG", "JPEG XL", "HEIF" (for HEIC and AVIF
  // alike: the container both are).
  std::string_view name;
};

// Nothing for bytes that begin no picture sepindex knows.
std::optional<PictureKind> picture_format(std::string_view bytes);

}  // namespace base

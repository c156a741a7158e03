#include "base/picture_format.h"

namespace base {

std::optional<std::string_view> picture_format(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\x89PNG\r\n\x1A\n"sv)) return "PNG";
  if (bytes.starts_with("\xFF\xD8\xFF"sv)) return "JPEG";
  if (bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv)) {
    return "GIF";
  }
  if (bytes.starts_with("RIFF"sv) && bytes.size() >= 12 &&
      bytes.substr(8, 4) == "WEBP"sv) {
    return "WebP";
  }
  if (bytes.starts_with("BM"sv)) return "BMP";
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' &&
      bytes[1] <= '6') {
    return "PNM";
  }
  return std::nullopt;
}

}  // namespace base

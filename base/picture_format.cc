#include "base/picture_format.h"

#include <algorithm>
#include <cstddef>

namespace base {

namespace {

using namespace std::string_view_literals;

bool holds(std::string_view bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() &&
         bytes.substr(at, text.size()) == text;
}

// An ISO base media file whose brands name HEIF still pictures (HEIC,
// AVIF or another codec's): its first box an "ftyp" whose major or any
// compatible brand is one of them.
bool is_heif(std::string_view bytes) {
  if (!holds(bytes, 4, "ftyp"sv) || bytes.size() < 16) return false;
  const auto byte = [&](std::size_t i) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]));
  };
  const std::size_t box =
      byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  const std::size_t end = std::min(box, bytes.size());
  static constexpr std::string_view kBrands[] = {
      "heic"sv, "heix"sv, "heim"sv, "heis"sv, "hevc"sv,
      "hevx"sv, "mif1"sv, "msf1"sv, "avif"sv, "avis"sv};
  // The major brand at 8, the minor version at 12, compatible brands on.
  for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
    for (const std::string_view brand : kBrands) {
      if (holds(bytes, at, brand)) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<PictureKind> picture_format(std::string_view bytes) {
  if (holds(bytes, 0, "\x89PNG\r\n\x1A\n"sv)) {
    return PictureKind{PictureFormat::png, "PNG"};
  }
  if (holds(bytes, 0, "\xFF\xD8\xFF"sv)) {
    return PictureKind{PictureFormat::jpeg, "JPEG"};
  }
  if (holds(bytes, 0, "GIF87a"sv) || holds(bytes, 0, "GIF89a"sv)) {
    return PictureKind{PictureFormat::gif, "GIF"};
  }
  if (holds(bytes, 0, "RIFF"sv) && holds(bytes, 8, "WEBP"sv)) {
    return PictureKind{PictureFormat::webp, "WebP"};
  }
  // Classic TIFF and BigTIFF, in either byte order.
  if (holds(bytes, 0, "II*\0"sv) || holds(bytes, 0, "MM\0*"sv) ||
      holds(bytes, 0, "II+\0"sv) || holds(bytes, 0, "MM\0+"sv)) {
    return PictureKind{PictureFormat::tiff, "TIFF"};
  }
  if (is_heif(bytes)) return PictureKind{PictureFormat::heif, "HEIF"};
  // A bare codestream, or the container's signature box.
  if (holds(bytes, 0, "\xFF\x0A"sv) ||
      holds(bytes, 0, "\0\0\0\x0CJXL \r\n\x87\n"sv)) {
    return PictureKind{PictureFormat::jxl, "JPEG XL"};
  }
  if (holds(bytes, 0, "BM"sv)) return PictureKind{PictureFormat::bmp, "BMP"};
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' &&
      bytes[1] <= '6') {
    return PictureKind{PictureFormat::pnm, "PNM"};
  }
  return std::nullopt;
}

}  // namespace base

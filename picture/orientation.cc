/*
 * Finds the orientation tag in an EXIF block and rearranges an RGB picture's pixels to suit it.
 * exif_orientation checks the header, then walks the first tag directory through a Tiff, which
 * reads numbers in the byte order the header names. Whatever is malformed or missing gives 1,
 * which orient takes as nothing to do. orient fills a new buffer by asking, for each output pixel,
 * which stored pixel belongs there.
 */
#include "picture/orientation.h"

#include <cassert>
#include <cstring>
#include <vector>

namespace indexing {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShort = 3;     // the TIFF type of the tag's value
constexpr std::size_t kExifHeader = 6;  // "Exif" and two zero bytes

// TIFF data in the byte order its header names.
class Tiff {
 public:
  Tiff(std::span<const std::uint8_t> data, bool big_endian)
      : data_(data), big_endian_(big_endian) {}
  // Subtracts instead of adding at + length, which could wrap round for a huge offset and pass the
  // test.
  bool has(std::size_t at, std::size_t length) const {
    return at <= data_.size() && length <= data_.size() - at;
  }
  // Does not check the range: the caller must have established it, by has() or by the size of the
  // segment.
  std::uint32_t u16(std::size_t at) const {
    const std::uint32_t a = data_[at], b = data_[at + 1];
    return big_endian_ ? a << 8 | b : b << 8 | a;
  }
  std::uint32_t u32(std::size_t at) const {
    return big_endian_ ? u16(at) << 16 | u16(at + 2)
                       : u16(at + 2) << 16 | u16(at);
  }

 private:
  std::span<const std::uint8_t> data_;
  bool big_endian_;
};

}  // namespace

bool is_exif(std::span<const std::uint8_t> app1) {
  return app1.size() >= kExifHeader &&
         std::memcmp(app1.data(), "Exif\0\0", kExifHeader) == 0;
}

int exif_orientation(std::span<const std::uint8_t> app1) {
  // The 8 bytes are the TIFF header: byte order, the number 42 and the directory's offset. Having
  // them makes the fixed reads at 0 to 7 below valid.
  if (!is_exif(app1) || app1.size() < kExifHeader + 8) return 1;
  // TIFF offsets count from the byte order mark, not from the start of the segment.
  const std::span<const std::uint8_t> data = app1.subspan(kExifHeader);
  const bool big_endian = data[0] == 'M' && data[1] == 'M';
  if (!big_endian && !(data[0] == 'I' && data[1] == 'I')) return 1;
  const Tiff tiff(data, big_endian);
  if (tiff.u16(2) != 42) return 1;
  const std::size_t ifd = tiff.u32(4);  // the first image's tags
  if (!tiff.has(ifd, 2)) return 1;
  const std::size_t count = tiff.u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    // Entries of 12 bytes follow the two-byte count: with the directory at 8, entry 1 starts at 8
    // + 2 + 12 = 22.
    const std::size_t entry = ifd + 2 + 12 * i;
    if (!tiff.has(entry, 12)) return 1;
    if (tiff.u16(entry) != kOrientationTag) continue;
    // A single SHORT lies in the first two bytes of the entry's four-byte value field, in either
    // byte order.
    const std::uint32_t value = tiff.u16(entry + 8);
    const bool valid = tiff.u16(entry + 2) == kShort &&
                       tiff.u32(entry + 4) == 1 && value >= 1 && value <= 8;
    return valid ? static_cast<int>(value) : 1;
  }
  return 1;
}

void orient(Picture& picture, int orientation) {
  assert(!picture.indexed() && orientation >= 1 && orientation <= 8);
  if (orientation == 1) return;
  const std::size_t w = picture.width, h = picture.height;
  const bool swaps = orientation >= 5;
  const std::size_t out_w = swaps ? h : w, out_h = swaps ? w : h;
  std::vector<std::uint8_t> upright(picture.rgb.size());
  for (std::size_t y = 0; y < out_h; ++y) {
    for (std::size_t x = 0; x < out_w; ++x) {
      // The stored pixel that shows at (x, y).
      std::size_t sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        // With 3 x 2 stored pixels the result is 2 x 3, and its top left pixel comes from sx 0, sy
        // 1, the stored bottom left.
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        default:
          sx = w - 1 - y;
          sy = x;
          break;  // 8
      }
      // The two row lengths differ when the sides swap: out_w steps through the result, w through
      // the stored pixels.
      std::memcpy(&upright[3 * (y * out_w + x)],
                  &picture.rgb[3 * (sy * w + sx)], 3);
    }
  }
  picture.rgb = std::move(upright);
  picture.width = out_w;
  picture.height = out_h;
}

}  // namespace indexing

/*
 * Builds BMP files in memory, byte by byte. encode_bmp lays out the info header, masks and color
 * table first, because their total size gives the pixel offset that the file header in front of
 * them must state. bmp_raster packs pixel values into the padded rows that encode_bmp takes as its
 * raster.
 */
#include <cassert>

#include "format_encoders.h"

namespace tests {

namespace {

// Low byte first, whatever the host's byte order: 0x1234 becomes 0x34, 0x12. Higher bits are
// dropped.
void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

Bytes encode_bmp(const BmpPicture& picture) {
  Bytes info;
  put32(info, picture.header);
  put32(info, static_cast<std::uint32_t>(picture.width));
  put32(info, static_cast<std::uint32_t>(picture.height));
  put16(info, 1);
  put16(info, picture.depth);
  put32(info, picture.compression);
  put32(info, static_cast<std::uint32_t>(picture.raster.size()));
  put32(info, 2835);  // 72 dots an inch
  put32(info, 2835);
  put32(info, picture.colors_used);
  put32(info, 0);
  // Masks belong to the header itself from 52 bytes on, with a fourth from 56; those the picture
  // doesn't give are written as zero.
  const std::size_t in_header = picture.header >= 56   ? 4
                                : picture.header >= 52 ? 3
                                                       : 0;
  for (std::size_t i = 0; i < in_header; ++i) {
    put32(info, i < picture.masks.size() ? picture.masks[i] : 0);
  }
  if (info.size() < picture.header) info.resize(picture.header, 0);
  // A 40-byte header has no room for masks, so they follow it and are not counted in its stated
  // size.
  if (picture.header == 40) {
    for (const std::uint32_t mask : picture.masks) put32(info, mask);
  }
  info.insert(info.end(), picture.table.begin(), picture.table.end());
  // The file header takes 2 + 3 * 4 = 14 bytes, so a 40-byte header without masks or table puts
  // the pixels at 54.
  const std::uint32_t offset = 14 + static_cast<std::uint32_t>(info.size());
  Bytes file = {'B', 'M'};
  put32(file, offset + static_cast<std::uint32_t>(picture.raster.size()));
  put32(file, 0);
  put32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), picture.raster.begin(), picture.raster.end());
  return file;
}

Bytes bmp_raster(std::uint32_t width, std::uint32_t height, int depth,
                 const std::vector<std::uint32_t>& values, bool top_down) {
  assert(values.size() == std::size_t{width} * height);
  // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4
  // gives 12 bytes.
  const std::size_t row_bytes = (std::size_t{width} * depth + 31) / 32 * 4;
  Bytes raster(row_bytes * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = &raster[(top_down ? y : height - 1 - y) * row_bytes];
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t v = values[y * width + x];
      if (depth < 8) {
        const std::size_t bit = x * depth;
        // The leftmost pixel takes the highest bits: at depth 4, pixel 0 is shifted by 4 and pixel
        // 1 by 0. A value must fit in depth bits, or it would run into its neighbor.
        row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - depth - bit % 8));
      } else {
        for (int b = 0; b < depth / 8; ++b) {
          row[x * (depth / 8) + b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
      }
    }
  }
  return raster;
}

}  // namespace tests

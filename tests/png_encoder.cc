/*
 * Turns a described picture into the bytes of a PNG file held in memory. The header, palette,
 * transparency and color chunks are set from the picture, then its samples are packed into rows
 * and libpng appends the finished file to a byte vector through a write callback. A color profile
 * that libpng should not check is built as a chunk by hand and inserted once libpng has finished.
 */
#include "png_encoder.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tests {

namespace {

// The io pointer is the vector given to png_set_write_fn, so that vector must outlive all writing.
void on_write(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void on_flush(png_structp) {}
// A picture libpng refuses to write is a mistake in the test itself.
void on_error(png_structp, png_const_charp message) {
  std::fprintf(stderr, "encode_png: %s\n", message);
  // libpng requires that an error handler not return; aborting meets that without setjmp.
  std::abort();
}

// The rows as PNG stores them: samples packed most significant bit first
// below 8 bits, big-endian at 16.
std::vector<Bytes> packed_rows(const PngPicture& picture) {
  const int channels = channels_of(picture.kind.color_type);
  const int depth = picture.kind.bit_depth;
  std::vector<Bytes> rows(picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    Bytes& row = rows[y];
    // Rounds up to whole bytes: 3 gray samples of 2 bits give (6 + 7) / 8 = 1. The zero fill
    // matters because samples below 8 bits are ORed in.
    row.assign((std::size_t{picture.width} * channels * depth + 7) / 8, 0);
    for (std::size_t s = 0; s < std::size_t{picture.width} * channels; ++s) {
      const std::uint16_t v =
          picture.samples[std::size_t{y} * picture.width * channels + s];
      if (depth == 16) {
        row[2 * s] = static_cast<std::uint8_t>(v >> 8);
        row[2 * s + 1] = static_cast<std::uint8_t>(v);
      } else if (depth == 8) {
        row[s] = static_cast<std::uint8_t>(v);
      } else {
        const std::size_t bit = s * depth;
        // At depth 2, sample 1 starts at bit 2 and shifts by 8 - 2 - 2 = 4, so value 3 sets 0x30.
        // A value wider than the depth would spill into its neighbor's bits.
        row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - depth - bit % 8));
      }
    }
  }
  return rows;
}

}  // namespace

int channels_of(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

namespace {

std::uint32_t crc32_of(const Bytes& bytes, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

// An iCCP chunk of `icc`, its zlib stream of stored (uncompressed) blocks.
Bytes iccp_chunk(const Bytes& icc) {
  Bytes data = {'i', 'C', 'C', 'P', 'p', 0, 0, 0x78, 0x01};
  std::size_t at = 0;
  // The body runs at least once, so an empty profile still gets its final block. A stored block's
  // length has 16 bits, hence 65535 at most.
  do {
    const std::size_t n = std::min<std::size_t>(icc.size() - at, 65535);
    const bool last = at + n == icc.size();
    // Final flag, length and its complement, low byte first: a last block of 3 bytes gives 01 03
    // 00 FC FF.
    data.insert(data.end(), {static_cast<std::uint8_t>(last ? 1 : 0),
                             static_cast<std::uint8_t>(n),
                             static_cast<std::uint8_t>(n >> 8),
                             static_cast<std::uint8_t>(~n),
                             static_cast<std::uint8_t>(~n >> 8)});
    data.insert(data.end(), icc.begin() + static_cast<std::ptrdiff_t>(at),
                icc.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < icc.size());
  // Adler-32 of the uncompressed profile, which ends a zlib stream: a single byte 5 gives a = 6, b
  // = 6, stored as 00 06 00 06.
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : icc) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(data, b << 16 | a);
  Bytes chunk;
  // A chunk's length leaves out its 4 type bytes, while its CRC covers type and data but not the
  // length.
  put32(chunk, static_cast<std::uint32_t>(data.size() - 4));
  const std::size_t type = chunk.size();
  chunk.insert(chunk.end(), data.begin(), data.end());
  put32(chunk, crc32_of(chunk, type));
  return chunk;
}

}  // namespace

Bytes encode_png(const PngPicture& picture, const PngColors& said) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                            on_error, nullptr);
  png_infop info = png_create_info_struct(png);
  // The tests also make pictures whose indices pass the palette's end.
  png_set_check_for_invalid_index(png, 0);
  Bytes out;
  png_set_write_fn(png, &out, on_write, on_flush);
  png_set_IHDR(
      png, info, picture.width, picture.height, picture.kind.bit_depth,
      picture.kind.color_type,
      picture.kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
      PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colors;
  // An incomplete triple at the end is ignored: 7 bytes give two colors.
  for (std::size_t i = 0; i + 2 < picture.palette.size(); i += 3) {
    colors.push_back(
        {picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
  }
  if (!colors.empty()) {
    png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
  }
  if (!picture.palette_alpha.empty()) {
    png_set_tRNS(png, info, picture.palette_alpha.data(),
                 static_cast<int>(picture.palette_alpha.size()), nullptr);
  }
  if (picture.transparent) {
    const std::vector<std::uint16_t>& t = *picture.transparent;
    png_color_16 color{};
    // One value means gray; otherwise three must be present.
    if (t.size() == 1) {
      color.gray = t[0];
    } else {
      color.red = t[0];
      color.green = t[1];
      color.blue = t[2];
    }
    png_set_tRNS(png, info, nullptr, 0, &color);
  }
  if (!said.icc.empty() && !said.unchecked_icc) {
    png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE,
                 said.icc.data(),
                 static_cast<png_uint_32>(said.icc.size()));
  }
  if (said.srgb_chunk) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  std::vector<Bytes> rows = packed_rows(picture);
  std::vector<png_bytep> pointers;
  // These point into rows, which must stay alive and unresized until the image is written.
  for (Bytes& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (said.unchecked_icc) {
    // Offset 33 is the 8-byte signature plus IHDR's 25 bytes (4 length, 4 type, 13 data, 4 CRC).
    // The profile must come before PLTE and IDAT.
    const Bytes chunk = iccp_chunk(said.icc);
    // After the signature and IHDR.
    out.insert(out.begin() + 33, chunk.begin(), chunk.end());
  }
  return out;
}

}  // namespace tests

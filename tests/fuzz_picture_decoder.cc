// libFuzzer target: the picture decoders on fuzzer-chosen bytes. Every
// input must give either one failure line or a picture whose pixels fill
// its size, with every index inside its palette, and decode again shrunk;
// a crash, a leak or a sanitizer report fails too.
//
// A PNG's chunk CRCs are made right before decoding (where libpng is
// linked), or nearly every mutation would stop at the first CRC check and
// never reach the header checks and transformations behind it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#if SEP_HAVE_PNG
#include <zlib.h>
#endif

#include "readers/picture_decoder.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::uint32_t big_endian(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 |
         std::uint32_t{at[2]} << 8 | at[3];
}

// Rewrites the CRC of every whole chunk after the 8-byte signature.
void fix_chunk_crcs(std::vector<std::uint8_t>& png) {
#if SEP_HAVE_PNG
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = big_endian(&png[at]);
    if (length > png.size() - at - 12) break;
    const uLong crc = ::crc32(0, &png[at + 4], length + 4);
    for (int i = 0; i < 4; ++i) {
      png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    at += 12 + length;
  }
#else
  static_cast<void>(png);
#endif
}

}  // namespace

// Debian's dav1d (1.0.0) and libheif (1.15), decoding some corrupt AV1 and
// AVIF files, keep a few bytes to the process's end (dav1d 40, libheif 256
// made in heif_image_create; both seen while fuzzing): not this program's
// leaks, and not to end the fuzzing.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdav1d\nleak:libheif\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (size >= 8 && data[0] == 0x89) fix_chunk_crcs(bytes);
  indexing::Picture picture;
  const base::Status status =
      indexing::decode_picture(bytes, "input", 0, picture);
  if (!status.is_ok()) {
    require(status.line().find('\n') == status.line().size() - 1);
    return 0;
  }
  const std::size_t pixels = picture.width * picture.height;
  require(pixels > 0 && pixels <= indexing::kMaxPixels);
  if (picture.indexed()) {
    require(picture.indices.size() == pixels && picture.rgb.empty());
    require(picture.palette.size() <= 256);
    for (const std::uint8_t index : picture.indices) {
      require(index < picture.palette.size());
    }
  } else {
    require(picture.rgb.size() == 3 * pixels && picture.indices.empty());
  }
  // Shrunk, the rows go to the scaler as they are decoded: the same bytes
  // decode again, to a picture of the scaled size (one already that wide
  // as it was). Enlarged, a narrow picture could take more memory than
  // the fuzzer allows. The whole picture is let go first, so that the
  // second decode has the memory sepindex itself would have.
  constexpr std::size_t kScaledWidth = 5;
  const std::size_t width = picture.width;
  picture = indexing::Picture{};
  if (width >= kScaledWidth) {
    indexing::Picture scaled;
    require(
        indexing::decode_picture(bytes, "input", kScaledWidth, scaled).is_ok());
    require(scaled.width == kScaledWidth);
    require(width == kScaledWidth ||
            scaled.rgb.size() == 3 * kScaledWidth * scaled.height);
  }
  return 0;
}

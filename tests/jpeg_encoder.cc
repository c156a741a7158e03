/*
 * Turns a picture description into JPEG bytes held in memory, using libjpeg. Settings are laid
 * over the library's defaults first, then compression starts, the application markers go out and
 * the pixel rows follow; libjpeg needs that order. Helpers build an EXIF block in either byte
 * order and a progressive script with a chosen number of scans. An impossible scan count throws,
 * while a libjpeg error ends the process.
 */
#include <algorithm>
#include <cstddef>  // jpeglib.h needs size_t and FILE declared before it
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "format_encoders.h"

namespace tests {

namespace {

// An EXIF segment's data holding only the orientation tag.
Bytes exif_segment(int orientation, bool big_endian) {
  Bytes out = {'E', 'x', 'i', 'f', 0, 0};
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      // Picks which byte of v goes out next: 42 in two bytes is 0, 42 when big-endian and 42, 0
      // when little-endian.
      const int shift = 8 * (big_endian ? bytes - 1 - i : i);
      out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  };
  out.push_back(big_endian ? 'M' : 'I');
  out.push_back(big_endian ? 'M' : 'I');
  put(42, 2);
  put(8, 4);  // the first directory, right after this header
  // A tag of one SHORT value, padded to the four bytes of the value field.
  const auto entry = [&](std::uint32_t tag, std::uint32_t value) {
    put(tag, 2);
    put(3, 2);
    put(1, 4);
    put(value, 2);
    put(0, 2);
  };
  put(2, 2);  // two entries: a resolution unit before the orientation
  entry(0x0128, 2);
  entry(0x0112, static_cast<std::uint32_t>(orientation));
  put(0, 4);  // no next directory
  return out;
}

// The script `JpegPicture::scans` describes. An AC coefficient's bits are
// split at most 11 ways, as libjpeg's encoder allows (its point transform
// is at most 10).
std::vector<jpeg_scan_info> scan_script(int scans, int components) {
  constexpr int kMostSplits = 11;
  std::vector<jpeg_scan_info> script(1);
  script[0].comps_in_scan = components;
  for (int c = 0; c < components; ++c) script[0].component_index[c] = c;
  // One scan holds the DC of all components and each AC coefficient needs at least one more, so
  // one component takes 64 to 694 scans and three take 190 to 2080.
  int extra = scans - 1 - 63 * components;
  if (extra < 0 || extra > 63 * components * (kMostSplits - 1)) {
    throw std::invalid_argument("scans");
  }
  for (int c = 0; c < components; ++c) {
    for (int k = 1; k <= 63; ++k) {
      // The earliest coefficients take the surplus: 70 scans of one component leave 6 extra, so k
      // = 1 gets 7 scans and the rest one each.
      const int splits = 1 + std::min(extra, kMostSplits - 1);
      extra -= splits - 1;
      for (int bit = splits - 1; bit >= 0; --bit) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = 1;
        scan.component_index[0] = c;
        scan.Ss = scan.Se = k;
        // Ah must repeat the Al of the coefficient's previous scan, and is 0 in its first: 7
        // splits give Ah/Al 0/6, 6/5, down to 1/0.
        scan.Ah = bit == splits - 1 ? 0 : bit + 1;
        scan.Al = bit;
        script.push_back(scan);
      }
    }
  }
  return script;
}

[[noreturn]] void on_error(j_common_ptr jpeg) {
  char message[JMSG_LENGTH_MAX];
  jpeg->err->format_message(jpeg, message);
  std::fprintf(stderr, "libjpeg, encoding a test picture: %s\n", message);
  std::abort();
}

}  // namespace

Bytes encode_jpeg(const JpegPicture& picture) {
  jpeg_compress_struct jpeg;
  jpeg_error_mgr errors;
  jpeg.err = jpeg_std_error(&errors);
  errors.error_exit = on_error;
  jpeg_create_compress(&jpeg);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one itself. Buffer and size are final only once
  // compression finishes, and freeing the memory is left to the caller.
  jpeg_mem_dest(&jpeg, &buffer, &size);
  jpeg.image_width = picture.width;
  jpeg.image_height = picture.height;
  jpeg.input_components = picture.components;
  jpeg.in_color_space = picture.components == 1   ? JCS_GRAYSCALE
                        : picture.components == 3 ? JCS_RGB
                                                  : JCS_CMYK;
  jpeg_set_defaults(&jpeg);
  if (picture.ycck) jpeg_set_colorspace(&jpeg, JCS_YCCK);
  // Set after the colorspace calls, which choose this flag and the sampling factors themselves and
  // would undo earlier values.
  if (picture.components == 4) jpeg.write_Adobe_marker = picture.adobe_marker;
  jpeg_set_quality(&jpeg, picture.quality, TRUE);
  for (int c = 0; c < jpeg.num_components; ++c) {
    const bool chroma = c == 1 || c == 2;
    jpeg.comp_info[c].h_samp_factor = picture.subsampled && !chroma ? 2 : 1;
    jpeg.comp_info[c].v_samp_factor = picture.subsampled && !chroma ? 2 : 1;
  }
  if (picture.progressive) jpeg_simple_progression(&jpeg);
  // Has to outlive the compression, because libjpeg keeps only a pointer to it. A script given
  // here replaces the one from jpeg_simple_progression.
  const std::vector<jpeg_scan_info> script =
      picture.scans > 0 ? scan_script(picture.scans, jpeg.num_components)
                        : std::vector<jpeg_scan_info>();
  if (!script.empty()) {
    jpeg.scan_info = script.data();
    jpeg.num_scans = static_cast<int>(script.size());
  }
  jpeg.arith_code = picture.arithmetic;
  jpeg_start_compress(&jpeg, TRUE);
  const auto write_app1 = [&](const Bytes& data) {
    jpeg_write_marker(&jpeg, JPEG_APP0 + 1, data.data(),
                      static_cast<unsigned>(data.size()));
  };
  if (picture.xmp_first) {
    const char xmp[] = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
    // Drops the literal's final NUL but keeps the one inside, which ends the signature.
    write_app1(Bytes(xmp, xmp + sizeof xmp - 1));
  }
  for (const std::optional<int>& tag :
       {picture.orientation, picture.second_orientation}) {
    if (tag) write_app1(exif_segment(*tag, picture.big_endian_exif));
  }
  if (!picture.icc.empty()) {
    jpeg_write_icc_profile(&jpeg, picture.icc.data(),
                           static_cast<unsigned>(picture.icc.size()));
  }
  const std::size_t row_bytes = std::size_t{picture.width} * picture.components;
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture.samples.data() +
                                        jpeg.next_scanline * row_bytes);
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace tests

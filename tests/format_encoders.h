// Encodes the JPEG, GIF, WebP, TIFF, HEIC, AVIF, JPEG XL and BMP pictures
// of the tests and the fuzz seeds: all but BMP with their own libraries'
// encoders (declared where the build has the library), BMP by hand, so
// that each kind sepindex reads is made in the test that reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tests {

using Bytes = std::vector<std::uint8_t>;

#if SEP_HAVE_JPEG
struct JpegPicture {
  std::uint32_t width = 0, height = 0;
  // 1 gray, 3 RGB (stored as YCbCr), 4 CMYK; samples a pixel, rows top to
  // bottom.
  int components = 3;
  Bytes samples;
  bool ycck = false;         // CMYK stored as YCCK
  bool adobe_marker = true;  // for CMYK: the Adobe segment libjpeg writes
  bool progressive = false;
  // Progressive in this many scans (1 + 63 × components to 1 + 63 × 11 ×
  // components): the DC values in one, each component's every AC
  // coefficient in scans of its own, the first coefficients' bits one a
  // scan; 0 for libjpeg's own script.
  int scans = 0;
  bool arithmetic = false;  // arithmetic coding instead of Huffman's
  bool subsampled = false;  // chroma at half size both ways
  int quality = 100;
  std::optional<int> orientation;  // an EXIF segment with this tag
  bool big_endian_exif = false;
  std::optional<int> second_orientation;  // a second EXIF segment after it
  bool xmp_first = false;                 // an XMP segment before them
  Bytes icc;  // an ICC profile, in APP2 segments
};
Bytes encode_jpeg(const JpegPicture& picture);
#endif

#if SEP_HAVE_GIF
struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  Bytes local_table;  // RGB triples, a power of two of them; empty: none
  bool interlaced = false;
  int transparent = -1;  // the graphic control's index, or none
  Bytes indices;         // rows top to bottom
};
struct GifPicture {
  int screen_width = 0, screen_height = 0;
  Bytes global_table;  // as local_table
  std::vector<GifFrame> frames;
};
Bytes encode_gif(const GifPicture& picture);
#endif

#if SEP_HAVE_WEBP
// RGBA pixels, rows top to bottom.
Bytes encode_webp(int width, int height, const Bytes& rgba, bool lossless);
#endif
#if SEP_HAVE_WEBP_ANIMATION
// `webp` with an ICCP chunk of `icc` (made with libwebpmux).
Bytes with_webp_profile(const Bytes& webp, const Bytes& icc);
// Frames of the whole canvas, each lossless.
Bytes encode_animated_webp(int width, int height,
                           const std::vector<Bytes>& frames);
// An animation of one lossless frame of `width` x `height` RGBA pixels at
// (`left`, `top`), both even, on a canvas of `canvas_width` x
// `canvas_height`.
Bytes encode_webp_frame_on_canvas(int canvas_width, int canvas_height,
                                  int left, int top, int width, int height,
                                  const Bytes& rgba);
#endif

#if SEP_HAVE_TIFF
struct TiffPicture {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 8;
  int samples_per_pixel = 3;
  std::uint16_t photometric = 2;   // PHOTOMETRIC_RGB
  std::uint16_t compression = 1;   // COMPRESSION_NONE
  bool planes = false;             // each sample in a plane of its own
  std::uint32_t tile_size = 0;     // 0: strips
  std::uint32_t rows_per_strip = 3;
  std::uint16_t orientation = 1;
  std::vector<std::uint16_t> extra_samples;  // EXTRASAMPLE_...
  std::vector<std::uint16_t> colormap;       // all reds, greens, blues
  Bytes icc;
  // Per pixel, samples_per_pixel samples of `bits`, rows top to bottom.
  std::vector<std::uint16_t> samples;
  // When set, every sample is this, and `samples` is not read: a large
  // picture made without holding it.
  std::optional<std::uint16_t> every_sample;
};
// The pages in order, the first the picture.
Bytes encode_tiff(const std::vector<TiffPicture>& pages,
                  bool big_endian = false);
#endif

#if SEP_HAVE_HEIF
struct HeifPicture {
  bool avif = false;  // AV1 (AVIF), else HEVC (HEIC)
  int width = 0, height = 0;
  int bits = 8;       // 8, 10 or 12
  bool alpha = false;
  bool premultiplied = false;  // the colors already over black
  int quality = 90;
  int orientation = 1;  // as EXIF's, written as irot and imir
  Bytes icc;
  // An nclx box where primaries is not 0.
  std::uint16_t primaries = 0, transfer = 13;
  std::vector<std::uint16_t> samples;  // RGB or RGBA, rows top to bottom
  // HEIC only: the coded image a tile of a grid of one tile, as libheif
  // writes for Apple's readers.
  bool grid = false;
};
Bytes encode_heif(const HeifPicture& picture);
#endif

#if SEP_HAVE_JXL
struct JxlPicture {
  std::uint32_t width = 0, height = 0;
  int bits = 8;  // 8 or 16
  bool gray = false, alpha = false, lossless = true;
  int orientation = 1;
  Bytes icc;  // none: sRGB
  // With no profile: sRGB's primaries with a gamma of 1/2.2, as cjxl
  // writes a PNG with a gAMA chunk, rather than sRGB.
  bool gamma_curve = false;
  std::vector<std::uint16_t> samples;  // gray or RGB, then alpha
  std::vector<std::uint16_t> second_frame;  // an animation's, if any
};
Bytes encode_jxl(const JxlPicture& picture);
#endif

struct BmpPicture {
  std::uint32_t header = 40;  // 40, 52, 56, 108 or 124 bytes, or another
  std::int32_t width = 0, height = 0;  // a negative height: top-down
  std::uint16_t depth = 24;
  std::uint32_t compression = 0;
  Bytes table;  // BGR0 quads
  std::uint32_t colors_used = 0;
  // Bit fields: in the header from 52 bytes on (four from 56), else after
  // it when BITFIELDS (3) or ALPHABITFIELDS (6, four) asks for them.
  std::vector<std::uint32_t> masks;
  Bytes raster;  // as stored, rows padded, bottom-up unless top-down
};
Bytes encode_bmp(const BmpPicture& picture);

// Pixel values of `depth` bits (rows top to bottom) laid out as a BMP
// stores them: rows padded to four bytes, the last row first unless
// `top_down`; 16 and 32 bits little-endian, 24 bits as three bytes.
Bytes bmp_raster(std::uint32_t width, std::uint32_t height, int depth,
                 const std::vector<std::uint32_t>& values, bool top_down);

}  // namespace tests

// Decoding with a width to scale to, where the rows go to the scaler as
// they are decoded: the same bytes as decoding the whole picture and then
// scaling it, for every kind of row a decoder gives and for a picture
// decoded whole; an EXIF orientation applied after scaling, to the small
// picture, within the rounding of adding the same weights in another
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/cielab.h"
#include "format_encoders.h"
#include "test_support.h"
#if SEP_HAVE_LCMS2
#include "color_spaces.h"
#endif
#include "picture/orientation.h"
#include "readers/picture_decoder.h"
#include "resample/scaling.h"
#if SEP_HAVE_PNG
#include <png.h>

#include "png_encoder.h"
#endif

namespace indexing {
namespace {

using tests::Bytes;

// Smooth color ramps with noise on them, as a photograph has both.
Bytes noisy_samples(std::size_t width, std::size_t height, int channels) {
  Bytes samples;
  std::uint32_t state = 99;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        state = state * 1664525u + 1013904223u;
        const int ramp = c == 3 ? 40 + int(x * 200 / width)
                                : int((x * (c + 1) + y * (3 - c)) % 256);
        samples.push_back(static_cast<std::uint8_t>(
            std::clamp(ramp + int(state >> 28) - 8, 0, 255)));
      }
    }
  }
  return samples;
}

Picture decoded(const Bytes& bytes, std::size_t scale_width) {
  Picture picture;
  const base::Status s = decode_picture(bytes, "picture", scale_width, picture);
  EXPECT_TRUE(s.is_ok()) << s.line();
  return picture;
}

// Decoded whole, then scaled in memory.
Picture decoded_then_scaled(const Bytes& bytes, std::size_t width) {
  Picture picture = decoded(bytes, 0);
  EXPECT_TRUE(scale_to_width(picture, width, "picture").is_ok());
  return picture;
}

std::vector<Bytes> pictures_of_every_kind_of_row() {
  std::vector<Bytes> pictures;
  constexpr std::uint32_t kWidth = 61, kHeight = 45;
  // A picture decoded whole, as PNM is.
  const std::string header = "P6 61 45 255\n";
  Bytes ppm(header.begin(), header.end());
  const Bytes samples = noisy_samples(kWidth, kHeight, 3);
  ppm.insert(ppm.end(), samples.begin(), samples.end());
  pictures.push_back(ppm);
#if SEP_HAVE_JPEG
  for (const bool subsampled : {false, true}) {
    tests::JpegPicture jpeg;
    jpeg.width = kWidth;
    jpeg.height = kHeight;
    jpeg.samples = noisy_samples(kWidth, kHeight, 3);
    jpeg.subsampled = subsampled;
    jpeg.quality = 90;
    pictures.push_back(tests::encode_jpeg(jpeg));
  }
  tests::JpegPicture cmyk;
  cmyk.width = kWidth;
  cmyk.height = kHeight;
  cmyk.components = 4;
  cmyk.samples = noisy_samples(kWidth, kHeight, 4);
  pictures.push_back(tests::encode_jpeg(cmyk));
#if SEP_HAVE_LCMS2
  // An embedded profile's transform: RGB rows' beside the scaling, gray
  // rows' as they are decoded.
  tests::JpegPicture adobe;
  adobe.width = kWidth;
  adobe.height = kHeight;
  adobe.samples = noisy_samples(kWidth, kHeight, 3);
  adobe.icc = tests::profile_of(tests::Space::kAdobeRgb);
  pictures.push_back(tests::encode_jpeg(adobe));
  tests::JpegPicture gray = adobe;
  gray.components = 1;
  gray.samples = noisy_samples(kWidth, kHeight, 1);
  gray.icc = tests::linear_gray_profile();
  pictures.push_back(tests::encode_jpeg(gray));
#endif
#endif
#if SEP_HAVE_PNG
  for (const int type :
       {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY}) {
    for (const bool interlaced : {false, true}) {
      tests::PngPicture png;
      png.kind = {type, 8, interlaced};
      png.width = kWidth;
      png.height = kHeight;
      for (const std::uint8_t v :
           noisy_samples(kWidth, kHeight, tests::channels_of(type))) {
        png.samples.push_back(v);
      }
      pictures.push_back(tests::encode_png(png));
    }
  }
#endif
#if SEP_HAVE_WEBP
  Bytes opaque = noisy_samples(kWidth, kHeight, 4);
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  for (const bool lossless : {false, true}) {
    pictures.push_back(tests::encode_webp(
        kWidth, kHeight, noisy_samples(kWidth, kHeight, 4), lossless));
    // Without alpha: decoded to RGB.
    pictures.push_back(tests::encode_webp(kWidth, kHeight, opaque, lossless));
  }
  // A 6 x 4 lossy WebP with alpha, made by a fuzzer, whose frame headers
  // read its first partition to the end: libwebp's incremental decoder
  // refuses it before its first row, its whole-file decoder reads it.
  // Scaled, it is read whole too.
  pictures.push_back({
      0x52, 0x49, 0x46, 0x46, 0xb0, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50,
      0x56, 0x50, 0x38, 0x58, 0x0a, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
      0x05, 0x00, 0x00, 0x03, 0x00, 0x00, 0x41, 0x4c, 0x50, 0x48, 0x19, 0x00,
      0x00, 0x00, 0x01, 0x99, 0x8c, 0xe8, 0x7f, 0x40, 0x51, 0xdb, 0x36, 0x10,
      0xe4, 0x7e, 0x0b, 0xa4, 0x8c, 0xaf, 0x0d, 0x42, 0xc4, 0x04, 0x4c, 0x00,
      0x8a, 0xd3, 0x03, 0x00, 0x56, 0x50, 0x38, 0x20, 0x70, 0x00, 0x00, 0x00,
      0xf0, 0x01, 0x00, 0x9d, 0x01, 0x2a, 0x06, 0x00, 0x04, 0x00, 0x00, 0xc0,
      0x12, 0x25, 0x63, 0x6f, 0x6c, 0x72, 0x88, 0x02, 0x74, 0x35, 0x40, 0x01,
      0x4a, 0xa3, 0x93, 0x24, 0x00, 0xfe, 0xad, 0xdb, 0x95, 0x7f, 0x27, 0x5c,
      0xa6, 0x89, 0xd2, 0x74, 0x7d, 0xbc, 0xf2, 0x2c, 0xed, 0x03, 0x10, 0xb6,
      0xff, 0xf8, 0x5c, 0x7e, 0x7f, 0x0c, 0xf7, 0xf8, 0xc5, 0x77, 0xd2, 0xae,
      0xff, 0xf8, 0xed, 0x51, 0x18, 0x00, 0x12, 0xbe, 0xf3, 0x3d, 0xf9, 0x4e,
      0x6f, 0xf5, 0xb6, 0x48, 0x63, 0x1f, 0x66, 0x13, 0xc4, 0x7f, 0x85, 0x6d,
      0xf8, 0xf2, 0x90, 0xd7, 0xf7, 0xac, 0xbd, 0xfd, 0xff, 0xdb, 0xea, 0x2b,
      0x3f, 0xf5, 0x80, 0x07, 0x23, 0xf5, 0xbf, 0x68, 0x54, 0xcd, 0x7d, 0x3f,
      0x36, 0x17, 0xe2, 0x69,
  });
#endif
  return pictures;
}

TEST(Streaming, RowsScaledAsDecodedAreTheWholePictureScaled) {
  const std::vector<Bytes> pictures = pictures_of_every_kind_of_row();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // None narrow enough for a JPEG to be decoded at half size.
    for (const std::size_t width : {8u, 20u, 60u, 61u, 130u}) {
      const Picture rows = decoded(pictures[i], width);
      const Picture whole = decoded_then_scaled(pictures[i], width);
      EXPECT_EQ(rows.width, whole.width) << i << " to " << width;
      EXPECT_EQ(rows.height, whole.height) << i << " to " << width;
      EXPECT_EQ(rows.rgb, whole.rgb) << i << " to " << width;
    }
  }
}

#if SEP_HAVE_JPEG
// Scaled first, turned after: the upright picture's width is the one asked
// for, and each pixel is the same weighted sum as turning first would make
// it, added in another order: at most 1 apart.
TEST(Streaming, TheOrientationIsAppliedToTheScaledPicture) {
  tests::JpegPicture jpeg;
  jpeg.width = 61;
  jpeg.height = 45;
  jpeg.samples = noisy_samples(jpeg.width, jpeg.height, 3);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    jpeg.orientation = orientation;
    const Bytes bytes = tests::encode_jpeg(jpeg);
    for (const std::size_t width : {13u, 40u, 90u}) {
      const std::string where =
          std::to_string(orientation) + " to " + std::to_string(width);
      const Picture rows = decoded(bytes, width);
      const Picture whole = decoded_then_scaled(bytes, width);
      ASSERT_EQ(rows.width, width) << where;
      ASSERT_EQ(rows.height, whole.height) << where;
      EXPECT_LE(tests::largest_difference(rows.rgb, whole.rgb), 1) << where;
      if (orientation == 1) {
        EXPECT_EQ(rows.rgb, whole.rgb) << where;
      }
    }
  }
}
#endif

#if SEP_HAVE_JPEG
double delta_e(const std::uint8_t* x, const std::uint8_t* y) {
  const auto lab = [](const std::uint8_t* c) {
    return base::cielab(base::channel_linear_light(c[0]),
                        base::channel_linear_light(c[1]),
                        base::channel_linear_light(c[2]),
                        [](double t) { return std::cbrt(t); });
  };
  const base::Lab a = lab(x), b = lab(y);
  return std::hypot(a.l - b.l, a.a - b.a, a.b - b.b);
}

// Scaled down by 20 or more, a JPEG is decoded at half size by its DCT,
// which averages gamma-encoded values: the result stays close to the
// exact average in linear light, but is not it. Less than 20, it is it.
TEST(Streaming, AJpegScaledDownByTwentyIsDecodedAtHalfSize) {
  tests::JpegPicture jpeg;
  jpeg.width = 400;
  jpeg.height = 240;
  jpeg.samples = noisy_samples(jpeg.width, jpeg.height, 3);
  jpeg.subsampled = true;
  jpeg.quality = 92;
  const Bytes bytes = tests::encode_jpeg(jpeg);
  const Picture halved = decoded(bytes, 20),
                exact = decoded_then_scaled(bytes, 20);
  ASSERT_EQ(halved.width, exact.width);
  ASSERT_EQ(halved.height, exact.height);
  EXPECT_NE(halved.rgb, exact.rgb);
  // This picture's noise, of single pixels, is darkened more than a
  // photograph's detail.
  double sum = 0, largest = 0;
  for (std::size_t i = 0; i < exact.rgb.size(); i += 3) {
    const double d = delta_e(&halved.rgb[i], &exact.rgb[i]);
    sum += d;
    largest = std::max(largest, d);
  }
  EXPECT_LE(sum / double(exact.rgb.size() / 3), 1.0);
  EXPECT_LE(largest, 6);
  EXPECT_EQ(decoded(bytes, 21).rgb, decoded_then_scaled(bytes, 21).rgb);
}
#endif

}  // namespace
}  // namespace indexing

// Writes the seed corpus of the picture decoders' fuzz target into a
// folder: small valid pictures of several kinds of every format the build
// reads, from which the fuzzer's mutations start.
//
//   picture_seeds DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "format_encoders.h"
#if SEP_HAVE_LCMS2
#include "color_spaces.h"
#endif
#if SEP_HAVE_TIFF
#include <tiff.h>
#endif
#if SEP_HAVE_PNG
#include <png.h>

#include "png_encoder.h"
#endif

namespace {

using tests::Bytes;

// Whether every seed so far was written whole: a corpus short of a seed
// would fuzz less than it says, unseen.
bool all_written = true;

void write(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes the buffer, so one check covers a failed open, write or flush. The other
  // seeds are still written, and main reports the failure in its exit status.
  file.close();
  if (!file) {
    std::fprintf(stderr, "picture_seeds: can't write %s\n", path.c_str());
    all_written = false;
  }
}

// `count` bytes of a pattern below `modulo`.
Bytes pattern(std::size_t count, unsigned modulo = 256) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    // 37 shares no factor with 256, 16, 8, 7 or 4, so with these each value below the modulo turns
    // up before one repeats: modulo 4 gives 0, 1, 2, 3 and modulo 7 gives 0, 2, 4, 6, 1, 3, 5.
    bytes[i] = static_cast<std::uint8_t>(i * 37 % modulo);
  }
  return bytes;
}

// An embedded profile for the seeds that carry one, where the build can
// make it.
Bytes seed_profile() {
#if SEP_HAVE_LCMS2
  return tests::profile_of(tests::Space::kAdobeRgb);
#else
  // The seeds are still made then: for an empty profile encode_jpeg writes no ICC marker and
  // encode_jxl sets a color encoding instead.
  return {};
#endif
}

#if SEP_HAVE_PNG
tests::Bytes png_seed(const tests::PngKind& kind, bool transparency) {
  tests::PngPicture picture;
  picture.kind = kind;
  picture.width = 5;
  picture.height = 3;
  const int channels = tests::channels_of(kind.color_type);
  // Palette samples stay at 0 or 1 whatever the bit depth, because the palette below has two
  // colors. Other kinds may use the full range of their depth, such as 0 to 3 for 2 bits.
  const unsigned most = kind.color_type == PNG_COLOR_TYPE_PALETTE
                            ? 1
                            : (1u << kind.bit_depth) - 1;
  for (unsigned i = 0; i < 5 * 3 * unsigned(channels); ++i) {
    picture.samples.push_back(static_cast<std::uint16_t>(i * 37 % (most + 1)));
  }
  if (kind.color_type == PNG_COLOR_TYPE_PALETTE) {
    picture.palette = {255, 0, 0, 0, 0, 255};
    // PNG lets the alpha list be shorter than the palette; the second color stays opaque.
    if (transparency) picture.palette_alpha = {128};
  } else if (transparency) {
    // Takes the first pixel's own color, so at least one pixel matches it: 0, 37, 74 for 16-bit
    // RGB and 0 for 2-bit gray.
    picture.transparent = std::vector<std::uint16_t>(
        picture.samples.begin(),
        picture.samples.begin() + (channels >= 3 ? 3 : 1));
  }
  return tests::encode_png(picture);
}

void write_pngs(const std::string& dir) {
  const struct {
    const char* name;
    tests::PngKind kind;
    bool transparency;
  } pngs[] = {
      {"palette1.png", {PNG_COLOR_TYPE_PALETTE, 1}, true},
      {"palette8i.png", {PNG_COLOR_TYPE_PALETTE, 8, true}, false},
      {"gray2.png", {PNG_COLOR_TYPE_GRAY, 2}, true},
      {"gray16i.png", {PNG_COLOR_TYPE_GRAY, 16, true}, false},
      {"grayalpha8.png", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, false},
      {"rgb16.png", {PNG_COLOR_TYPE_RGB, 16}, true},
      {"rgba8i.png", {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}, false},
  };
  for (const auto& seed : pngs) {
    write(dir + "/" + seed.name, png_seed(seed.kind, seed.transparency));
  }
}
#endif

#if SEP_HAVE_JPEG
void write_jpegs(const std::string& dir) {
  // Gives a seed fresh settings, so options don't leak from the one before. As 9 by 5 is no
  // multiple of the 8-pixel block, the right and bottom edges fall in partly filled blocks.
  const auto jpeg = [](int components) {
    tests::JpegPicture picture;
    picture.width = 9;
    picture.height = 5;
    picture.components = components;
    picture.samples = pattern(9 * 5 * std::size_t(components));
    picture.quality = 75;
    return picture;
  };
  tests::JpegPicture picture = jpeg(1);
  write(dir + "/gray.jpg", tests::encode_jpeg(picture));
  picture = jpeg(3);
  picture.subsampled = true;
  picture.orientation = 6;
  write(dir + "/rgb420exif.jpg", tests::encode_jpeg(picture));
  picture = jpeg(3);
  picture.progressive = true;
  write(dir + "/progressive.jpg", tests::encode_jpeg(picture));
  picture = jpeg(4);
  write(dir + "/cmyk.jpg", tests::encode_jpeg(picture));
  picture.ycck = true;
  write(dir + "/ycck.jpg", tests::encode_jpeg(picture));
  picture = jpeg(3);
  picture.icc = seed_profile();
  write(dir + "/profile.jpg", tests::encode_jpeg(picture));
}
#endif

#if SEP_HAVE_GIF
void write_gifs(const std::string& dir) {
  tests::GifPicture picture;
  picture.screen_width = 7;
  picture.screen_height = 5;
  picture.global_table = pattern(3 * 4);
  picture.frames = {{0, 0, 7, 5, {}, false, -1, pattern(35, 4)}};
  write(dir + "/global.gif", tests::encode_gif(picture));
  // A frame's indices must stay below the size of the table it uses: 8 colors of its own here, the
  // 4 global ones in the next. Their count is width times height, 5 * 3 = 15 and 2 * 2 = 4.
  picture.frames = {{1, 2, 5, 3, pattern(3 * 8), true, 2, pattern(15, 8)},
                    {0, 0, 2, 2, {}, false, -1, pattern(4, 4)}};
  write(dir + "/framed.gif", tests::encode_gif(picture));
}
#endif

#if SEP_HAVE_WEBP
void write_webps(const std::string& dir) {
  const Bytes rgba = pattern(6 * 4 * 4);
  write(dir + "/lossy.webp", tests::encode_webp(6, 4, rgba, false));
  write(dir + "/lossless.webp", tests::encode_webp(6, 4, rgba, true));
#if SEP_HAVE_WEBP_ANIMATION
  write(dir + "/animated.webp",
        tests::encode_animated_webp(6, 4, {rgba, pattern(6 * 4 * 4, 7)}));
#endif
}
#endif

#if SEP_HAVE_TIFF
void write_tiffs(const std::string& dir) {
  tests::TiffPicture rgb;
  rgb.width = 6;
  rgb.height = 4;
  const Bytes samples = pattern(6 * 4 * 3);
  rgb.samples.assign(samples.begin(), samples.end());
  rgb.compression = COMPRESSION_LZW;
  rgb.orientation = 6;
  write(dir + "/lzw.tif", tests::encode_tiff({rgb}));
  tests::TiffPicture tiled = rgb;
  tiled.compression = COMPRESSION_ADOBE_DEFLATE;
  // TIFF wants tile sides in multiples of 16, so a single tile is larger than the whole 6 by 4
  // picture.
  tiled.tile_size = 16;
  tiled.planes = true;
  tiled.icc = seed_profile();
  write(dir + "/tiles.tif", tests::encode_tiff({tiled}, true));
  tests::TiffPicture palette;
  palette.width = 6;
  palette.height = 4;
  palette.bits = 4;
  palette.samples_per_pixel = 1;
  palette.photometric = PHOTOMETRIC_PALETTE;
  palette.compression = COMPRESSION_PACKBITS;
  const Bytes indices = pattern(6 * 4, 16);
  palette.samples.assign(indices.begin(), indices.end());
  for (int i = 0; i < 3 * 16; ++i) {
    // Stays within 16 bits: the last of the 48 values is 47 * 1361 = 63967.
    palette.colormap.push_back(static_cast<std::uint16_t>(i * 1361));
  }
  write(dir + "/palette.tif", tests::encode_tiff({palette, rgb}));
  tests::TiffPicture cmyk = rgb;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  // Four inks and one alpha sample a pixel, so the samples are replaced too, 6 * 4 * 5 = 120 of
  // them. Compression and orientation still come from rgb.
  cmyk.samples_per_pixel = 5;
  cmyk.bits = 16;
  cmyk.extra_samples = {EXTRASAMPLE_UNASSALPHA};
  cmyk.samples.assign(6 * 4 * 5, 30000);
  write(dir + "/cmyk16.tif", tests::encode_tiff({cmyk}));
  tests::TiffPicture gray = palette;
  gray.photometric = PHOTOMETRIC_MINISWHITE;
  gray.bits = 1;
  // The settings were copied from the palette picture, so its color map has to go. Group 4 fax
  // coding takes only one-bit samples, which is why the depth and samples change as well.
  gray.colormap.clear();
  gray.compression = COMPRESSION_CCITTFAX4;
  gray.samples.assign(6 * 4, 1);
  write(dir + "/fax.tif", tests::encode_tiff({gray}));
}
#endif

#if SEP_HAVE_HEIF
void write_heifs(const std::string& dir) {
  tests::HeifPicture picture;
  picture.width = 8;
  picture.height = 6;
  const Bytes samples = pattern(8 * 6 * 4);
  picture.samples.assign(samples.begin(), samples.end());
  picture.alpha = true;
  picture.orientation = 6;
  write(dir + "/alpha.heic", tests::encode_heif(picture));
  picture.avif = true;
  picture.alpha = false;
  // Without alpha a pixel has three samples, so the same run of values is regrouped and cut from
  // 192 to 144.
  picture.samples.resize(8 * 6 * 3);
  picture.icc = seed_profile();
  write(dir + "/profile.avif", tests::encode_heif(picture));
  picture.icc.clear();
  picture.bits = 10;
  picture.primaries = 9;
  // Stretches 8-bit values to 10 bits: 255 becomes 1020, below the limit of 1023.
  for (std::uint16_t& v : picture.samples) v = static_cast<std::uint16_t>(v * 4);
  write(dir + "/nclx10.avif", tests::encode_heif(picture));
}
#endif

#if SEP_HAVE_JXL
void write_jxls(const std::string& dir) {
  tests::JxlPicture picture;
  picture.width = 7;
  picture.height = 5;
  const Bytes samples = pattern(7 * 5 * 4);
  picture.samples.assign(samples.begin(), samples.end());
  picture.alpha = true;
  write(dir + "/lossless.jxl", tests::encode_jxl(picture));
  picture.alpha = false;
  picture.samples.resize(7 * 5 * 3);
  picture.lossless = false;
  picture.orientation = 8;
  write(dir + "/lossy.jxl", tests::encode_jxl(picture));
  picture.lossless = true;
  picture.bits = 16;
  picture.icc = seed_profile();
  // Multiplying by 257 spreads 8 bits over 16 exactly, as 255 * 257 = 65535. Orientation 8 carries
  // over from the lossy seed.
  for (std::uint16_t& v : picture.samples) v = static_cast<std::uint16_t>(v * 257);
  write(dir + "/profile16.jxl", tests::encode_jxl(picture));
}
#endif

void write_bmps(const std::string& dir) {
  tests::BmpPicture picture;
  picture.width = 5;
  picture.height = 3;
  picture.depth = 4;
  picture.table = pattern(4 * 16);
  picture.raster =
      tests::bmp_raster(5, 3, 4, std::vector<std::uint32_t>(15, 7), false);
  write(dir + "/indexed4.bmp", tests::encode_bmp(picture));
  picture.depth = 8;
  picture.compression = 1;
  // The table still holds 16 colors, while a depth of 8 would otherwise imply 256.
  picture.colors_used = 16;
  picture.raster = {2, 1, 0, 3, 2, 4, 5, 0, 0, 0, 0, 2, 1, 0, 2, 9, 0, 1};
  write(dir + "/rle8.bmp", tests::encode_bmp(picture));
  picture.depth = 4;
  picture.compression = 2;
  picture.raster = {5, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 1};
  write(dir + "/rle4.bmp", tests::encode_bmp(picture));
  // Clears the table and color count, which would otherwise carry over from the indexed seeds.
  picture = {};
  picture.header = 124;
  picture.width = 4;
  // A negative height marks rows stored from the top. There are still two, each 4 * 4 = 16 bytes
  // and so in no need of padding, which lets the plain pattern serve as the raster.
  picture.height = -2;
  picture.depth = 32;
  picture.compression = 3;
  picture.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  picture.raster = pattern(4 * 4 * 2);
  write(dir + "/v5alpha.bmp", tests::encode_bmp(picture));
  picture = {};
  picture.width = 3;
  picture.height = 2;
  picture.depth = 16;
  picture.compression = 3;
  // Five, six and five bits: the pixel 40000 is 0x9C40, which splits into red 19, green 34 and
  // blue 0.
  picture.masks = {0xF800, 0x07E0, 0x001F};
  picture.raster =
      tests::bmp_raster(3, 2, 16, {1, 2, 3, 40000, 5, 60000}, false);
  write(dir + "/bitfields565.bmp", tests::encode_bmp(picture));
  picture = {};
  picture.width = 3;
  picture.height = 2;
  picture.depth = 24;
  picture.raster = tests::bmp_raster(3, 2, 24, {1, 2, 3, 4, 5, 6}, false);
  write(dir + "/rgb24.bmp", tests::encode_bmp(picture));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: picture_seeds DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
#if SEP_HAVE_PNG
  write_pngs(dir);
#endif
#if SEP_HAVE_JPEG
  write_jpegs(dir);
#endif
#if SEP_HAVE_GIF
  write_gifs(dir);
#endif
#if SEP_HAVE_WEBP
  write_webps(dir);
#endif
#if SEP_HAVE_TIFF
  write_tiffs(dir);
#endif
#if SEP_HAVE_HEIF
  write_heifs(dir);
#endif
#if SEP_HAVE_JXL
  write_jxls(dir);
#endif
  write_bmps(dir);
  // The text is a std::string so that its stored length, not a NUL, decides how many bytes are
  // written. In raw.pgm the maximum is above 255, so a sample takes two bytes, high byte first:
  // 0x0102 is 258.
  const struct {
    const char* name;
    std::string text;
  } pnms[] = {
      {"plain.pbm", "P1\n# c\n3 2\n010\n1 1 0\n"},
      {"plain.pgm", "P2 2 2 1000\n0 999\n1000 7\n"},
      {"plain.ppm", "P3\n1 2\n255\n1 2 3 4 5 6\n"},
      {"raw.pbm", std::string("P4\n9 1\n\xA5\x80", 10)},
      {"raw.pgm", std::string("P5\n2 1\n65535\n\x01\x02\xFF\xFF", 17)},
      {"raw.ppm", std::string("P6\n1 1\n255\n\x10\x20\x30", 14)},
  };
  for (const auto& seed : pnms) {
    write(dir + "/" + seed.name, Bytes(seed.text.begin(), seed.text.end()));
  }
  return all_written ? 0 : 1;
}

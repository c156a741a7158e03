// PNG through libpng: 4 bits a pixel, a palette of the eight plane colors
// (or a device's) in the order of their codes (1 blue, 2 red, 4 green, as
// the converters' ColorCode); no interlacing, and no filter: on plane pictures every
// filter made the PNG larger, as filters do for a palette, and slower.
//
// A row's pixels become codes eight at a time, from a byte of each plane:
// a table spreads the byte's bits over the low bits of four bytes'
// nibbles, and each plane's share is that times its code bit.
//
// libpng reports errors by longjmp. Every call into it therefore sits in a
// method that sets the jump point first and holds no object with a
// destructor, so a jump only unwinds plain data; the first failure is kept
// and every later call just repeats it.
#include "image_writer.h"
#include "view/view.h"

namespace view {

base::Status cant_encode_png() {
  return base::Status::failure("sepview: can't encode the PNG picture\n");
}

}  // namespace view

#if SEP_HAVE_PNG
#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "base/color_code.h"

namespace view {

namespace {

// Chosen by measuring size against time on the planes of photograph-like
// pictures and of random bytes (bench/README.md, PNG levels): deflate's
// runs of one repeated byte only, which plane pictures are made of, in a
// quarter of level 5's time or less, and smaller but on sepdither's
// planes of the 4096-pixel photograph-like picture.
constexpr int kCompressionStrategy = Z_RLE;

constexpr std::size_t kCodes = 8;

constexpr std::array<std::array<std::uint8_t, 4>, 256> make_spread() {
  std::array<std::array<std::uint8_t, 4>, 256> spread{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (unsigned j = 0; j < 4; ++j) {
      const unsigned first = (bits >> (7 - 2 * j)) & 1;
      const unsigned second = (bits >> (6 - 2 * j)) & 1;
      spread[bits][j] = static_cast<std::uint8_t>(first << 4 | second);
    }
  }
  return spread;
}
constexpr auto kSpread = make_spread();

// No nibble exceeds 1, so a code bit (at most 4) moves no bit out of its
// nibble, and byte order does not matter.
std::uint32_t spread(std::uint8_t bits, base::ColorCode code_bit) {
  std::uint32_t nibbles;
  std::memcpy(&nibbles, kSpread[bits].data(), sizeof nibbles);
  return nibbles * code_bit;
}

png_color color_of(std::size_t code,
                   const std::optional<DeviceColors>& device) {
  const base::Rgb c =
      device ? (*device)[code]
             : base::ideal_color(static_cast<base::ColorCode>(code));
  return {c.r, c.g, c.b};
}

class PngWriter : public ImageWriter {
 public:
  PngWriter(Output& output, std::uint32_t width,
            const std::optional<DeviceColors>& device)
      : output_(output),
        width_(width),
        device_(device),
        codes_(4 * ((std::size_t{width} + 7) / 8)) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error,
                                   on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }

  ~PngWriter() override {
    if (png_ != nullptr) png_destroy_write_struct(&png_, &info_);
  }

  base::Status begin(std::uint32_t height) override {
    if (png_ == nullptr || info_ == nullptr) failed_ = true;
    if (failed_) return status();
    if (setjmp(png_jmpbuf(png_))) {
      failed_ = true;
      return status();
    }
    png_set_write_fn(png_, this, on_write, on_flush);
    // The default limits guard readers against hostile files; a picture
    // this program makes may be as tall as the format allows.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png_, info_, width_, height, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[kCodes];
    for (std::size_t code = 0; code < kCodes; ++code) {
      palette[code] = color_of(code, device_);
    }
    png_set_PLTE(png_, info_, palette, kCodes);
    png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_strategy(png_, kCompressionStrategy);
    png_write_info(png_, info_);
    return status();
  }

  base::Status write_row(const PlaneRow& row) override {
    if (failed_) return status();
    to_codes(row);
    if (setjmp(png_jmpbuf(png_))) {
      failed_ = true;
      return status();
    }
    png_write_row(png_, codes_.data());
    return status();
  }

  base::Status finish() override {
    if (failed_) return status();
    if (setjmp(png_jmpbuf(png_))) {
      failed_ = true;
      return status();
    }
    png_write_end(png_, nullptr);
    return output_.finish();
  }

 private:
  void to_codes(const PlaneRow& row) {
    // Locals, since the codes stored may alias any member.
    std::uint8_t* codes = codes_.data();
    const std::size_t groups = (row.width + 7) / 8;
    for (std::size_t g = 0; g < groups; ++g) {
      const std::uint32_t four = spread(row.planes[0][g], base::kRedBit) |
                                 spread(row.planes[1][g], base::kGreenBit) |
                                 spread(row.planes[2][g], base::kBlueBit);
      std::memcpy(codes + 4 * g, &four, sizeof four);
    }
    // The pixel after an odd row's last is not the picture's; without it
    // the PNG's bytes depend on its pixels alone.
    if (row.width % 2 != 0) codes[row.width / 2] &= 0xF0;
  }

  base::Status status() {
    if (!failed_) return base::Status::ok();
    if (!output_status_.is_ok()) return output_status_;
    return cant_encode_png();
  }

  static void on_write(png_structp png, png_bytep data, png_size_t size) {
    auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
    self->output_status_ = self->output_.write(std::span(data, size));
    if (!self->output_status_.is_ok()) png_error(png, "write failed");
  }
  static void on_flush(png_structp) {}
  static void on_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
  }
  static void on_warning(png_structp, png_const_charp) {}

  Output& output_;
  std::uint32_t width_;
  std::optional<DeviceColors> device_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool failed_ = false;
  base::Status output_status_ = base::Status::ok();
  std::vector<std::uint8_t> codes_;  // a row as libpng takes it
};

}  // namespace

std::unique_ptr<ImageWriter> make_png_writer(
    Output& output, std::uint32_t width,
    const std::optional<DeviceColors>& device) {
  return std::make_unique<PngWriter>(output, width, device);
}

}  // namespace view

#else

namespace view {

std::unique_ptr<ImageWriter> make_png_writer(
    Output&, std::uint32_t, const std::optional<DeviceColors>&) {
  return nullptr;
}

}  // namespace view

#endif

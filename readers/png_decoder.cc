// PNG through libpng, every color type and bit depth, interlaced or not.
// An indexed picture stays indexed (its palette composited over black by
// its tRNS alphas); every other becomes 8-bit RGB: gray is spread over the
// three channels, low bit depths are scaled up, 16-bit samples are scaled
// down with rounding, and alpha (or a tRNS color) is composited over black.
// An iCCP profile converts the colors to sRGB (color_profile.h), 16-bit
// samples at 16 bits, a palette's colors before their alphas; an sRGB
// chunk, or gAMA and cHRM without a profile, mean sRGB. The rows of a
// picture that is neither indexed nor interlaced go to the sink one at a
// time as they are decoded; the others go whole.
//
// libpng reports errors by longjmp. Every call into it therefore sits in a
// method that sets the jump point first and creates no object with a
// destructor, so a jump only unwinds plain data; buffers are allocated
// outside those methods.
#include "decoders.h"

#if SEP_HAVE_PNG
#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "color/color_profile.h"
#include "memory_reader.h"

namespace indexing {

namespace {

// Deflate packs at most 1032 bytes into one. The image data holds at least
// a row's bytes for each row, interlaced or not, so a header claiming more
// than 1032 times the file's length is refused before allocating.
constexpr std::uint64_t kDeflateMostRatio = 1032;

class PngDecoder {
 public:
  PngDecoder(std::span<const std::uint8_t> bytes, const std::string& name)
      : file_(bytes), name_(name) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, on_error,
                                  on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngDecoder() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, &info_, nullptr);
  }
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  base::Status decode(PictureSink& sink) {
    if (png_ == nullptr || info_ == nullptr) {
      return out_of_memory(name_);
    }
    if (!read_header()) return failure();
    if (base::Status s = check_pixel_count(name_, width_, height_);
        !s.is_ok()) {
      return s;
    }
    if (std::uint64_t{height_} * raw_row_bytes_ >
        kDeflateMostRatio * file_.size()) {
      return picture_failure(name_, "truncated");
    }
    if (!set_transformations()) return failure();
    if (base::Status s = sink.start(width_, height_, 1); !s.is_ok()) return s;
    const RowConverter converter(file_colors_, layout_, name_, sink.warnings());
    if (indexed_ || interlaced_) return decode_whole(sink, converter);
    sink.begin_rows(width_, height_);
    if (profiled() || has_alpha()) source_row_.resize(row_bytes_);
    if (!read_rows_into(sink, converter)) return failure();
    return base::Status::ok();
  }

 private:
  // With a profile the rows are read in their own layout, then converted.
  bool profiled() const { return !indexed_ && !file_colors_.icc.empty(); }
  // Of a picture without a profile.
  bool has_alpha() const { return row_bytes_ == std::size_t{width_} * 4; }

  base::Status decode_whole(PictureSink& sink, const RowConverter& converter) {
    Picture picture;
    picture.width = width_;
    picture.height = height_;
    std::vector<std::uint8_t> pixels(std::size_t{height_} * row_bytes_);
    rows_.resize(height_);
    for (std::size_t y = 0; y < height_; ++y) {
      rows_[y] = pixels.data() + y * row_bytes_;
    }
    if (!read_image()) return failure();
    if (indexed_) {
      picture.indices = std::move(pixels);
      if (base::Status s = take_palette(picture, converter); !s.is_ok()) {
        return s;
      }
    } else if (profiled()) {
      picture.rgb.resize(std::size_t{width_} * height_ * 3);
      for (std::size_t y = 0; y < height_; ++y) {
        converter.convert(rows_[y], width_, &picture.rgb[y * width_ * 3]);
      }
    } else {
      picture.rgb = std::move(pixels);
      if (has_alpha()) composite_over_black(picture.rgb);
    }
    sink.take_whole(std::move(picture));
    return base::Status::ok();
  }

  base::Status failure() const {
    if (file_.truncated()) return picture_failure(name_, "truncated");
    return bad_png(message_);
  }
  base::Status bad_png(const std::string& reason) const {
    return bad_picture(name_, "PNG", reason);
  }

  bool read_header() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_read_fn(png_, this, on_read);
    // sepindex's own limit, checked next, gives the clearer message.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png_, info_);
    width_ = png_get_image_width(png_, info_);
    height_ = png_get_image_height(png_, info_);
    raw_row_bytes_ = png_get_rowbytes(png_, info_);
    indexed_ = png_get_color_type(png_, info_) == PNG_COLOR_TYPE_PALETTE;
    interlaced_ = png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE;
    png_charp profile_name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_length = 0;
    if (png_get_valid(png_, info_, PNG_INFO_sRGB) == 0) {
      if (png_get_iCCP(png_, info_, &profile_name, &compression, &profile,
                       &profile_length) != 0) {
        file_colors_.take_profile(profile, profile_length);
      } else {
        // libpng drops, with no more than a warning, a profile it finds
        // damaged or of other colors than the pixels'.
        file_colors_.unusable_profile = has_iccp_chunk();
      }
    }
    return true;
  }

  // Whether an iCCP chunk comes before the image data.
  bool has_iccp_chunk() const {
    const std::span<const std::uint8_t> bytes = file_.bytes();
    std::size_t at = 8;  // the signature
    while (at <= bytes.size() && bytes.size() - at >= 8) {
      std::uint64_t length = 0;
      for (int i = 0; i < 4; ++i) length = length << 8 | bytes[at + i];
      const std::string_view type(
          reinterpret_cast<const char*>(&bytes[at + 4]), 4);
      if (type == "iCCP") return true;
      if (type == "IDAT" || length > bytes.size()) return false;
      at += 12 + static_cast<std::size_t>(length);
    }
    return false;
  }

  bool set_transformations() {
    if (setjmp(png_jmpbuf(png_))) return false;
    const int color_type = png_get_color_type(png_, info_);
    if (indexed_) {
      png_set_packing(png_);
    } else if (!file_colors_.icc.empty()) {
      // For the profile: gray stays gray, 16 bits stay 16, in the
      // machine's order.
      png_set_expand(png_);
      if (std::endian::native == std::endian::little) png_set_swap(png_);
    } else {
      png_set_expand(png_);
      png_set_scale_16(png_);
      if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png_);
    }
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    row_bytes_ = png_get_rowbytes(png_, info_);
    if (indexed_) return true;
    const int channels = png_get_channels(png_, info_);
    layout_.colors =
        channels >= 3 ? PixelLayout::Colors::kRgb : PixelLayout::Colors::kGray;
    layout_.alpha = channels == 2 || channels == 4;
    layout_.sixteen_bits = png_get_bit_depth(png_, info_) == 16;
    return true;
  }

  bool read_image() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_image(png_, rows_.data());
    png_read_end(png_, nullptr);
    return true;
  }

  // The sink's calls allocate nothing: begin_rows has.
  bool read_rows_into(PictureSink& sink, const RowConverter& converter) {
    if (setjmp(png_jmpbuf(png_))) return false;
    for (png_uint_32 y = 0; y < height_; ++y) {
      std::uint8_t* out = sink.next_row();
      if (source_row_.empty()) {
        png_read_row(png_, out, nullptr);
      } else {
        png_read_row(png_, source_row_.data(), nullptr);
        if (profiled()) {
          converter.convert(source_row_.data(), width_, out);
        } else {
          composite_over_black(source_row_.data(), width_, out);
        }
      }
      sink.row_done();
    }
    png_read_end(png_, nullptr);
    return true;
  }

  base::Status take_palette(Picture& picture,
                            const RowConverter& converter) const {
    png_colorp colors = nullptr;
    int count = 0;
    png_get_PLTE(png_, info_, &colors, &count);
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    png_get_tRNS(png_, info_, &alphas, &alpha_count, nullptr);
    static_assert(sizeof(png_color) == 3);
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(count));
    if (count > 0) {
      converter.convert(reinterpret_cast<const std::uint8_t*>(colors),
                        static_cast<std::size_t>(count), rgb.data());
    }
    for (int i = 0; i < count; ++i) {
      const std::uint8_t a = i < alpha_count ? alphas[i] : 255;
      const std::uint8_t* c = &rgb[3 * static_cast<std::size_t>(i)];
      picture.palette.push_back(
          {over_black(c[0], a), over_black(c[1], a), over_black(c[2], a)});
    }
    const auto highest =
        std::max_element(picture.indices.begin(), picture.indices.end());
    if (picture.palette.empty() ||
        (highest != picture.indices.end() && *highest >= count)) {
      return bad_png("a pixel's index is past the palette");
    }
    return base::Status::ok();
  }

  static void on_read(png_structp png, png_bytep data, png_size_t size) {
    auto* self = static_cast<PngDecoder*>(png_get_io_ptr(png));
    if (self->file_.read(data, size) < size) png_error(png, "truncated");
  }
  static void on_error(png_structp png, png_const_charp message) {
    auto* self = static_cast<PngDecoder*>(png_get_error_ptr(png));
    std::snprintf(self->message_, sizeof self->message_, "%s", message);
    png_longjmp(png, 1);
  }
  static void on_warning(png_structp, png_const_charp) {}

  MemoryReader file_;
  const std::string& name_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  png_uint_32 width_ = 0, height_ = 0;
  std::size_t raw_row_bytes_ = 0, row_bytes_ = 0;
  bool indexed_ = false, interlaced_ = false;
  FileColors file_colors_;
  // Of the rows libpng gives; of the palette's colors for an indexed one.
  PixelLayout layout_;
  char message_[160] = "";
  std::vector<png_bytep> rows_;  // of a whole picture
  // A row at a time, with alpha or in the profile's layout.
  std::vector<std::uint8_t> source_row_;
};

}  // namespace

base::Status decode_png(std::span<const std::uint8_t> bytes,
                        const std::string& name, PictureSink& sink) {
  return PngDecoder(bytes, name).decode(sink);
}

}  // namespace indexing

#endif

// PNG through libpng: 8-bit RGB, no interlacing.
//
// libpng reports errors by longjmp. Every call into it therefore sits in a
// method that sets the jump point first and holds no object with a
// destructor, so a jump only unwinds plain data; the first failure is kept
// and every later call just repeats it.
#include "image_writer.h"

#if SEP_HAVE_PNG
#include <png.h>

#include <csetjmp>

namespace view {

namespace {

class PngWriter : public ImageWriter {
 public:
  explicit PngWriter(Output& output) : output_(output) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error,
                                   on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }

  ~PngWriter() override {
    if (png_ != nullptr) png_destroy_write_struct(&png_, &info_);
  }

  base::Status begin(std::uint32_t width, std::uint32_t height) override {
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
    png_set_IHDR(png_, info_, width, height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png_, info_);
    return status();
  }

  base::Status write_row(std::span<const std::uint8_t> rgb) override {
    if (failed_) return status();
    if (setjmp(png_jmpbuf(png_))) {
      failed_ = true;
      return status();
    }
    png_write_row(png_, rgb.data());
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
  base::Status status() {
    if (!failed_) return base::Status::ok();
    if (!output_status_.is_ok()) return output_status_;
    return base::Status::failure("sepview: can't encode the PNG picture\n");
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
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool failed_ = false;
  base::Status output_status_ = base::Status::ok();
};

}  // namespace

std::unique_ptr<ImageWriter> make_png_writer(Output& output) {
  return std::make_unique<PngWriter>(output);
}

}  // namespace view

#else

namespace view {

std::unique_ptr<ImageWriter> make_png_writer(Output&) { return nullptr; }

}  // namespace view

#endif

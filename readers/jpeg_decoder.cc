// JPEG through libjpeg-turbo, baseline and progressive: gray and YCbCr or
// RGB become RGB; CMYK and YCCK become RGB by the inks' product with black,
// their values taken as inverted where an Adobe segment marks the file, as
// Photoshop writes them. An ICC profile in APP2 segments converts the
// colors to sRGB (color_profile.h). The EXIF orientation goes to the sink,
// which applies it. The rows go to the sink as libjpeg gives them; to be
// scaled down by 20 or more, at half size from libjpeg's DCT. The scans a
// file may have and the memory libjpeg may take for it are bounded.
//
// libjpeg only warns of a truncated or corrupt file, and fills the rest
// with gray; here every warning is an error. It reports errors by calling
// back, and the callback leaves by longjmp: every call into libjpeg sits in
// a method that sets the jump point first and creates no object with a
// destructor, so a jump only unwinds plain data; buffers are allocated
// outside those methods, and libjpeg's own memory goes with the decoder.
#include "decoders.h"

#if SEP_HAVE_JPEG
#include <csetjmp>
#include <cstddef>  // jpeglib.h needs size_t and FILE declared before it
#include <cstdio>
#include <cstdlib>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "color/color_profile.h"
#include "picture/orientation.h"

namespace indexing {

namespace {

// Huffman coding gives each 8 x 8 block at least one bit in the first scan
// that holds it, and that scan (its DC values) must come first for a
// component, or libjpeg warns. The component with the fewest blocks has at
// least a sixteenth of the pixels' blocks (sampling factors reach 4), so
// a picture takes at least one bit for each 32 x 32 pixels. Arithmetic
// coding has no such bound, and is refused.
constexpr std::uint64_t kHuffmanMostRatio = 32 * 32 * 8;

// Each scan of a progressive file is a pass over every block of its
// components, however few bytes it takes (a run of empty blocks is a few
// bits): a valid file may have hundreds, each some 0.1 s at the pixel
// limit. Encoders write about ten (libjpeg's own script: 6 for gray, 10
// for color).
constexpr int kMostScans = 100;

// What libjpeg may take, less the file's bytes: a file of several scans
// (progressive) holds all its coefficients until the last scan, 128 bytes
// for each 8 x 8 block of each component, so 2 bytes a pixel for each
// component at full size. With the file and the RGB picture's 3 bytes a
// pixel beside them, sepindex stays within its 8 bytes a pixel and 64 MiB;
// a progressive photograph (4:2:0, 3 bytes a pixel) fits at any size.
constexpr std::uint64_t kLibraryBytesAPixel = 5;
constexpr std::uint64_t kLibraryExtraBytes = std::uint64_t{48} << 20;

struct ErrorManager {
  jpeg_error_mgr library;  // first: libjpeg's pointer to it is to this
  std::jmp_buf jump;
  int code = 0;
  char message[JMSG_LENGTH_MAX] = "";
  bool too_many_scans = false;
};

class JpegDecoder {
 public:
  JpegDecoder(std::span<const std::uint8_t> bytes, const std::string& name)
      : bytes_(bytes), name_(name) {
    jpeg_.err = jpeg_std_error(&errors_.library);
    errors_.library.error_exit = on_error;
    errors_.library.emit_message = on_message;
    progress_.progress_monitor = on_progress;
    created_ = create();
  }
  ~JpegDecoder() { jpeg_destroy_decompress(&jpeg_); }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  base::Status decode(PictureSink& sink) {
    if (!created_ || !read_header()) return failure();
    // The saved segments go with the rest of the image's memory when the
    // decompression finishes.
    const int upright = orientation();
    if (base::Status s =
            check_pixel_count(name_, jpeg_.image_width, jpeg_.image_height);
        !s.is_ok()) {
      return s;
    }
    if (jpeg_.arith_code) return not_read(name_, "an arithmetic-coded JPEG");
    if (std::uint64_t{jpeg_.image_width} * jpeg_.image_height >
        kHuffmanMostRatio * bytes_.size()) {
      return picture_failure(name_, "truncated");
    }
    // libjpeg keeps no backing store: arrays past this are refused whole,
    // before any is filled.
    jpeg_.mem->max_memory_to_use = static_cast<long>(library_budget());
    const bool inks = jpeg_.jpeg_color_space == JCS_CMYK ||
                      jpeg_.jpeg_color_space == JCS_YCCK;
    if (base::Status s =
            sink.start(jpeg_.image_width, jpeg_.image_height, upright);
        !s.is_ok()) {
      return s;
    }
    // A gray picture's profile is a gray one: its rows stay gray for it.
    const bool gray =
        jpeg_.jpeg_color_space == JCS_GRAYSCALE && !file_colors_.icc.empty();
    PixelLayout layout;
    layout.colors = inks   ? PixelLayout::Colors::kCmyk
                    : gray ? PixelLayout::Colors::kGray
                           : PixelLayout::Colors::kRgb;
    layout.inverted_inks = jpeg_.saw_Adobe_marker;
    converter_ = &sink.converter(file_colors_, layout);
    convert_rows_ = converter_->transforms() && !sink.rows_converted();
    if (!start(inks   ? JCS_CMYK
               : gray ? JCS_GRAYSCALE
                      : JCS_RGB,
               halves(sink.scaled_width()))) {
      return failure();
    }
    sink.begin_rows(jpeg_.output_width, jpeg_.output_height);
    if (inks || gray) {
      source_row_.resize(std::size_t{jpeg_.output_width} *
                         layout.bytes_per_pixel());
    }
    if (!read_rows(sink)) return failure();
    return base::Status::ok();
  }

 private:
  base::Status failure() const {
    if (errors_.too_many_scans) {
      return bad_picture(name_, "JPEG",
                         "more than " + std::to_string(kMostScans) + " scans");
    }
    if (errors_.code == JWRN_JPEG_EOF) {
      return picture_failure(name_, "truncated");
    }
    if (errors_.code == JERR_OUT_OF_MEMORY) return out_of_memory(name_);
    if (errors_.code == JERR_NO_BACKING_STORE) {
      return picture_failure(
          name_, "a JPEG of " + std::to_string(jpeg_.image_width) + " x " +
                     std::to_string(jpeg_.image_height) +
                     " pixels in several scans needs more memory than "
                     "sepindex takes (at most " +
                     std::to_string(library_budget() >> 20) +
                     " MiB for its coefficients)");
    }
    return bad_picture(name_, "JPEG", errors_.message);
  }

  // At least a byte: libjpeg takes 0 for no limit.
  std::uint64_t library_budget() const {
    const std::uint64_t budget =
        kLibraryBytesAPixel * jpeg_.image_width * jpeg_.image_height +
        kLibraryExtraBytes;
    return budget > bytes_.size() ? budget - bytes_.size() : 1;
  }

  bool create() {
    if (setjmp(errors_.jump)) return false;
    jpeg_create_decompress(&jpeg_);
    jpeg_.progress = &progress_;
    return true;
  }

  bool read_header() {
    if (setjmp(errors_.jump)) return false;
    jpeg_mem_src(&jpeg_, bytes_.data(), bytes_.size());
    jpeg_save_markers(&jpeg_, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&jpeg_, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&jpeg_, TRUE);
    JOCTET* icc = nullptr;
    unsigned int icc_length = 0;
    if (jpeg_read_icc_profile(&jpeg_, &icc, &icc_length)) {
      file_colors_.take_profile(icc, icc_length);
      std::free(icc);
    }
    return true;
  }

  // libjpeg's DCT can decode the picture at half its size for less work,
  // but it averages gamma-encoded values, which darkens fine detail and
  // thin bright lines. Where the half-size picture is then scaled down by
  // 10 or more in linear light, the result stays within a mean Delta E of
  // 0.4 and a largest of 6 of the exact one on the bench's photographs
  // (bench/dct_error.cc); by 4, the largest reaches 7.7.
  bool halves(std::size_t scaled_width) const {
    constexpr std::size_t kLeastReduction = 10;
    return scaled_width != 0 && (std::size_t{jpeg_.image_width} + 1) / 2 >=
                                     kLeastReduction * scaled_width;
  }

  bool start(J_COLOR_SPACE space, bool halved) {
    if (setjmp(errors_.jump)) return false;
    jpeg_.out_color_space = space;
    jpeg_.scale_num = 1;
    jpeg_.scale_denom = halved ? 2 : 1;
    jpeg_start_decompress(&jpeg_);
    return true;
  }

  // The sink's calls allocate nothing: begin_rows has.
  bool read_rows(PictureSink& sink) {
    if (setjmp(errors_.jump)) return false;
    while (jpeg_.output_scanline < jpeg_.output_height) {
      std::uint8_t* out = sink.next_row();
      JSAMPROW row = source_row_.empty() ? out : source_row_.data();
      jpeg_read_scanlines(&jpeg_, &row, 1);
      if (!source_row_.empty() || convert_rows_) {
        converter_->convert(row, jpeg_.output_width, out);
      }
      sink.row_done();
    }
    jpeg_finish_decompress(&jpeg_);
    return true;
  }

  // The first EXIF segment's, as ImageMagick reads it: a later one, even
  // one that says otherwise, is not the file's.
  int orientation() const {
    for (jpeg_saved_marker_ptr m = jpeg_.marker_list; m != nullptr;
         m = m->next) {
      const std::span<const std::uint8_t> data(m->data, m->data_length);
      if (m->marker == JPEG_APP0 + 1 && is_exif(data)) {
        return exif_orientation(data);
      }
    }
    return 1;
  }

  // libjpeg calls this as it reads: once it has begun the scan after
  // kMostScans, the decoding ends.
  static void on_progress(j_common_ptr jpeg) {
    if (reinterpret_cast<j_decompress_ptr>(jpeg)->input_scan_number <=
        kMostScans) {
      return;
    }
    auto* errors = reinterpret_cast<ErrorManager*>(jpeg->err);
    errors->too_many_scans = true;
    std::longjmp(errors->jump, 1);
  }

  // A warning (level -1) is an error here; the rest is tracing.
  static void on_message(j_common_ptr jpeg, int level) {
    if (level < 0) on_error(jpeg);
  }
  static void on_error(j_common_ptr jpeg) {
    auto* errors = reinterpret_cast<ErrorManager*>(jpeg->err);
    errors->code = jpeg->err->msg_code;
    jpeg->err->format_message(jpeg, errors->message);
    std::longjmp(errors->jump, 1);
  }

  std::span<const std::uint8_t> bytes_;
  const std::string& name_;
  ErrorManager errors_;
  jpeg_decompress_struct jpeg_{};
  jpeg_progress_mgr progress_{};
  bool created_ = false;
  FileColors file_colors_;
  const RowConverter* converter_ = nullptr;  // the sink's
  bool convert_rows_ = false;                // here, rather than by the sink
  // CMYK, or gray for a gray profile, a row at a time.
  std::vector<std::uint8_t> source_row_;
};

}  // namespace

base::Status decode_jpeg(std::span<const std::uint8_t> bytes,
                         const std::string& name, PictureSink& sink) {
  return JpegDecoder(bytes, name).decode(sink);
}

}  // namespace indexing

#endif

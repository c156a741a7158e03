// GIF through giflib: the first frame, with its local color table or else
// the global one, interlaced or not, drawn at its offset on a black canvas
// the size of the logical screen (widened to hold the frame, should the
// frame reach past it). It stays indexed, as an indexed PNG does: the
// palette is the whole color table, the transparent color of the frame's
// graphic control (if any) made black, and the canvas around the frame is
// the table's first black, or black added to it (a full table without
// black makes the picture RGB). Anything after the first frame is not
// read.
#include "decoders.h"

#if SEP_HAVE_GIF
#include <gif_lib.h>

#include <algorithm>

#include "memory_reader.h"

namespace indexing {

namespace {

// LZW codes of k bits stand for strings of at most 2^k pixels, k at most
// 12: no more than 4096 / 12 pixels a bit, so a frame that claims more than
// 2731 times the file's length in pixels is refused before allocating.
constexpr std::uint64_t kLzwMostRatio = 2731;

class GifDecoder {
 public:
  GifDecoder(std::span<const std::uint8_t> bytes, const std::string& name)
      : file_(bytes), name_(name) {}
  ~GifDecoder() {
    if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
  }
  GifDecoder(const GifDecoder&) = delete;
  GifDecoder& operator=(const GifDecoder&) = delete;

  base::Status decode(Picture& picture) {
    int error = 0;
    gif_ = DGifOpen(this, on_read, &error);
    if (gif_ == nullptr) return failure(error);
    int transparent = NO_TRANSPARENT_COLOR;
    if (!find_first_frame(transparent)) return failure(gif_->Error);
    const GifImageDesc& frame = gif_->Image;
    const ColorMapObject* table =
        frame.ColorMap != nullptr ? frame.ColorMap : gif_->SColorMap;
    if (table == nullptr) return bad("no color table");
    const std::uint64_t left = static_cast<std::uint64_t>(frame.Left),
                        top = static_cast<std::uint64_t>(frame.Top),
                        width = static_cast<std::uint64_t>(frame.Width),
                        height = static_cast<std::uint64_t>(frame.Height);
    const std::uint64_t canvas_width =
        std::max<std::uint64_t>(gif_->SWidth, left + width);
    const std::uint64_t canvas_height =
        std::max<std::uint64_t>(gif_->SHeight, top + height);
    if (canvas_width == 0 || canvas_height == 0) return bad("no pixels");
    if (base::Status s = check_pixel_count(name_, canvas_width, canvas_height);
        !s.is_ok()) {
      return s;
    }
    if (width * height > kLzwMostRatio * file_.size()) {
      return picture_failure(name_, "truncated");
    }
    for (int i = 0; i < table->ColorCount; ++i) {
      const GifColorType& c = table->Colors[i];
      picture.palette.push_back(i == transparent ? Rgb{0, 0, 0}
                                                 : Rgb{c.Red, c.Green, c.Blue});
    }
    const std::size_t colors = picture.palette.size();
    std::uint8_t black = 0;
    const bool framed = width < canvas_width || height < canvas_height;
    const bool room = !framed || find_or_add_black(picture.palette, black);
    picture.width = canvas_width;
    picture.height = canvas_height;
    picture.indices.assign(canvas_width * canvas_height, black);
    if (width == 0 || height == 0) return base::Status::ok();
    if (!read_frame(picture, frame)) return failure(gif_->Error);
    if (!indices_in_table(picture, frame, colors)) {
      return bad("a pixel's index is past the color table");
    }
    // A full table without black: the canvas around the frame is black
    // once the picture is RGB.
    if (!room) {
      expand_to_rgb(picture);
      for (std::size_t y = 0; y < canvas_height; ++y) {
        for (std::size_t x = 0; x < canvas_width; ++x) {
          if (y < top || y >= top + height || x < left || x >= left + width) {
            std::fill_n(&picture.rgb[3 * (y * canvas_width + x)], 3, 0);
          }
        }
      }
    }
    return base::Status::ok();
  }

 private:
  base::Status failure(int error) const {
    if (file_.truncated()) return picture_failure(name_, "truncated");
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) return out_of_memory(name_);
    const char* reason = GifErrorString(error);
    return bad(reason != nullptr ? reason : "unknown error");
  }
  base::Status bad(const std::string& reason) const {
    return bad_picture(name_, "GIF", reason);
  }

  // Reads up to the first image descriptor, keeping the transparent color
  // of the graphic control before it.
  bool find_first_frame(int& transparent) {
    for (;;) {
      GifRecordType type;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return false;
      if (type == IMAGE_DESC_RECORD_TYPE)
        return DGifGetImageDesc(gif_) == GIF_OK;
      if (type == TERMINATE_RECORD_TYPE) {
        gif_->Error = D_GIF_ERR_NO_IMAG_DSCR;
        return false;
      }
      if (type != EXTENSION_RECORD_TYPE) continue;
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return false;
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
          transparent = control.TransparentColor;
        }
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return false;
      }
    }
  }

  // The frame's rows into the canvas, in the order of the interlace
  // passes where it is interlaced; rows past the canvas cannot be, since
  // the canvas holds the frame.
  bool read_frame(Picture& picture, const GifImageDesc& frame) {
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? kStart[pass] : 0;
      const int step = frame.Interlace ? kStep[pass] : 1;
      for (int y = start; y < frame.Height; y += step) {
        GifPixelType* row =
            &picture.indices[(std::size_t(frame.Top) + y) * picture.width +
                             frame.Left];
        if (DGifGetLine(gif_, row, frame.Width) == GIF_ERROR) return false;
      }
    }
    return true;
  }

  static bool indices_in_table(const Picture& picture,
                               const GifImageDesc& frame, std::size_t colors) {
    for (int y = 0; y < frame.Height; ++y) {
      const auto row = picture.indices.begin() +
                       (std::size_t(frame.Top) + y) * picture.width +
                       frame.Left;
      if (std::any_of(row, row + frame.Width,
                      [&](std::uint8_t i) { return i >= colors; })) {
        return false;
      }
    }
    return true;
  }

  static int on_read(GifFileType* gif, GifByteType* data, int size) {
    auto* self = static_cast<GifDecoder*>(gif->UserData);
    return static_cast<int>(
        self->file_.read(data, static_cast<std::size_t>(size)));
  }

  MemoryReader file_;
  const std::string& name_;
  GifFileType* gif_ = nullptr;
};

}  // namespace

base::Status decode_gif(std::span<const std::uint8_t> bytes,
                        const std::string& name, Picture& picture) {
  return GifDecoder(bytes, name).decode(picture);
}

}  // namespace indexing

#endif

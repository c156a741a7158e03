// Where a decoder puts the picture it reads, and what comes of it: the
// picture made upright by its EXIF orientation, scaled first where a
// ScaleTarget asks for it (scaling.h: the target is the upright
// picture's, so a portrait is scaled to the transposed size, then turned,
// and only the small picture is turned), and cropped where the target
// covers a box (as it is scaled, so that only the crop is made).
//
// A decoder that reads rows hands them over one at a time, top to bottom,
// as 8-bit RGB; scaled, each row goes to the scaler, on a thread of its
// own, as it comes, and the whole picture never exists. A decoder that makes
// its picture whole (an indexed one stays indexed unscaled) hands it over
// whole.
//
// The calls come in this order: start; then begin_rows, and next_row and
// row_done for each row, or take_whole; then finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "color/color_profile.h"
#include "picture/picture.h"
#include "resample/row_scaler.h"
#include "resample/scaling.h"
#include "resample/scaling_thread.h"

namespace indexing {

// Where the rows of a picture go instead of into it, when the picture as
// stored is the picture made (not scaled, cropped or turned): to whatever
// consumes them beside the decoder (sepindex -e's diffusion), so that the
// whole picture is never held.
class RowStream {
 public:
  virtual ~RowStream() = default;
  // Once, before the rows: false declines them, which then make the
  // picture as they would have.
  virtual bool begin(std::size_t width, std::size_t height) = 0;
  // As PictureSink's next_row and row_done.
  virtual std::uint8_t* next_row() = 0;
  virtual void row_done() = 0;
  // After the last row.
  virtual void finish() = 0;
};

class PictureSink {
 public:
  // `name` is the picture's, for messages.
  PictureSink(const ScaleTarget& target, const std::string& name)
      : target_(target), name_(name) {}

  // The picture's size as stored, from its header (already checked against
  // kMaxPixels), and its orientation, 1 to 8. Fails, before allocating,
  // when the scaled picture, or one side of it before a crop, would have
  // more than kMaxPixels pixels.
  base::Status start(std::size_t width, std::size_t height, int orientation);

  // After start: the width the stored rows are scaled to, down or up,
  // before any crop, or 0 when they are not scaled. A decoder may then
  // hand over a picture it has itself reduced, as long as it stays at
  // least this wide.
  std::size_t scaled_width() const;

  // The converter of the rows' colors to sRGB (color_profile.h), which the
  // sink keeps, warnings going to warnings(). Where the rows are scaled
  // and handed over as 8-bit RGB (`layout`), the sink applies its
  // transform itself, beside the decoding: then rows_converted() is true
  // and the decoder hands the rows over unconverted.
  const RowConverter& converter(const FileColors& file_colors,
                                PixelLayout layout);
  bool rows_converted() const { return rows_converted_; }

  // Before start: rows the picture would keep as they come go to
  // `stream` where it takes them; the picture finish() gives then has its
  // size but no pixels.
  void stream_rows(RowStream* stream) { stream_ = stream; }

  // The rows to come: the started picture's size, or that picture reduced
  // by the decoder.
  void begin_rows(std::size_t width, std::size_t height);
  // Where the next row's 3 x width bytes go. The row is the decoder's
  // until row_done: a row-wise operation (a color profile's transform) can
  // be applied to it there, in place.
  std::uint8_t* next_row() {
    if (streaming_) return stream_->next_row();
    return scaling_ ? scaling_->next_row()
                    : &picture_.rgb[3 * picture_.width * rows_];
  }
  void row_done() {
    if (streaming_) stream_->row_done();
    if (scaling_) scaling_->row_done();
    ++rows_;
  }

  // The whole picture, of the started size, instead of rows.
  void take_whole(Picture picture);

  // Where a decoder puts its warnings (a profile it could not use), for
  // the picture to carry.
  std::vector<std::string>& warnings() { return warnings_; }

  // The picture, upright and scaled as asked.
  Picture finish();

 private:
  ScaleTarget target_;
  const std::string& name_;
  int orientation_ = 1;
  // The size the stored picture is scaled to, and the part of it made;
  // zero when it is not scaled.
  std::size_t to_width_ = 0, to_height_ = 0;
  std::optional<RowScaler::Window> window_;
  // The part of an unscaled picture kept once it is upright, when not the
  // whole.
  std::optional<Framing> crop_;
  std::optional<RowConverter> converter_;
  bool rows_converted_ = false;
  std::optional<RowScaler> scaler_;
  // Through converter_ into scaler_, so after both.
  std::optional<ScalingThread> scaling_;
  std::size_t rows_ = 0;
  RowStream* stream_ = nullptr;
  bool streaming_ = false;
  std::vector<std::string> warnings_;
  Picture picture_;
};

}  // namespace indexing

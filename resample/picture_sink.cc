/*
 * Carries a decoded picture from stored size and orientation to the upright, scaled and cropped
 * result. start works out the framing in upright axes and turns it back into stored axes, so that
 * the scaler makes only the kept part and the turn comes last. A nonzero to_width_ marks a scaled
 * picture: its rows go through the scaling thread, the others into picture_ or a stream. finish
 * collects the pixels, turns them, then crops what was not scaled.
 */
#include "resample/picture_sink.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "picture/orientation.h"
#include "resample/scaling.h"

namespace indexing {

namespace {

// The stored axes that run against the upright ones they show as, from
// the turns of orientation.h.
bool mirrors_stored_x(int orientation) {
  return orientation == 2 || orientation == 3 || orientation == 7 ||
         orientation == 8;
}
bool mirrors_stored_y(int orientation) {
  // With orientation 6 the first stored row shows as the right column, so stored y runs against
  // upright x.
  return orientation == 3 || orientation == 4 || orientation == 6 ||
         orientation == 7;
}

// The kept part of `picture`, upright.
void crop(Picture& picture, const Framing& f) {
  const bool indexed = picture.indexed();
  std::vector<std::uint8_t>& pixels = indexed ? picture.indices : picture.rgb;
  const std::size_t bytes = indexed ? 1 : 3;
  std::vector<std::uint8_t> kept(bytes * f.kept_width * f.kept_height);
  for (std::size_t y = 0; y < f.kept_height; ++y) {
    std::copy_n(&pixels[bytes * ((f.top + y) * picture.width + f.left)],
                bytes * f.kept_width, &kept[bytes * y * f.kept_width]);
  }
  // `pixels` refers into the picture, so this replaces its buffer; the width changes only now
  // because the copying above strides by the old one.
  pixels = std::move(kept);
  picture.width = f.kept_width;
  picture.height = f.kept_height;
}

}  // namespace

base::Status PictureSink::start(std::size_t width, std::size_t height,
                                int orientation) {
  assert(width > 0 && height > 0 && orientation >= 1 && orientation <= 8);
  orientation_ = orientation;
  if (target_.width == 0) return base::Status::ok();
  const bool swaps = orientation >= 5;
  const std::size_t upright_width = swaps ? height : width,
                    upright_height = swaps ? width : height;
  const Framing f = frame(upright_width, upright_height, target_);
  // Checked before the sides are narrowed to size_t and before the kept part is used, which holds
  // only when both are within the limit.
  if (f.width > kMaxPixels || f.height > kMaxPixels) {
    return check_pixel_count(name_, f.width, f.height);
  }
  // Only the kept part is allocated, so the whole scaled area may exceed the limit.
  if (base::Status s = check_pixel_count(name_, f.kept_width, f.kept_height);
      !s.is_ok()) {
    return s;
  }
  const std::size_t scaled_width = static_cast<std::size_t>(f.width),
                    scaled_height = static_cast<std::size_t>(f.height);
  const bool crops =
      f.kept_width != scaled_width || f.kept_height != scaled_height;
  // No scaler is needed; the crop stays in upright coordinates, for finish to apply after turning.
  if (scaled_width == upright_width && scaled_height == upright_height) {
    if (crops) crop_ = f;
    return base::Status::ok();
  }
  // Stored 4000 x 3000 with orientation 6 and a target width of 600 is 600 x 800 upright, so its
  // rows are scaled to 800 x 600.
  to_width_ = swaps ? scaled_height : scaled_width;
  to_height_ = swaps ? scaled_width : scaled_height;
  // The upright part in stored pixels: a mirrored axis counts its offset
  // from the other end, so that the odd pixel is still cut at the right or
  // the bottom of the upright picture.
  const auto stored_offset = [](std::size_t length, std::size_t offset,
                                std::size_t kept, bool mirrored) {
    // Keeping 100 of 101 from offset 0 gives 1 when mirrored: stored pixel 0, shown last, is the
    // one cut.
    return mirrored ? length - offset - kept : offset;
  };
  RowScaler::Window& w =
      window_.emplace(RowScaler::Window{to_width_, to_height_});
  w.kept_width = swaps ? f.kept_height : f.kept_width;
  w.kept_height = swaps ? f.kept_width : f.kept_height;
  w.left = stored_offset(to_width_, swaps ? f.top : f.left, w.kept_width,
                         mirrors_stored_x(orientation));
  w.top = stored_offset(to_height_, swaps ? f.left : f.top, w.kept_height,
                        mirrors_stored_y(orientation));
  return base::Status::ok();
}

std::size_t PictureSink::scaled_width() const { return to_width_; }

const RowConverter& PictureSink::converter(const FileColors& file_colors,
                                           PixelLayout layout) {
  assert(!converter_);
  converter_.emplace(file_colors, layout, name_, warnings_);
  // Reads to_width_, so start must have run.
  rows_converted_ = to_width_ != 0 && converter_->transforms() &&
                    layout.colors == PixelLayout::Colors::kRgb &&
                    !layout.alpha && !layout.sixteen_bits;
  return *converter_;
}

void PictureSink::begin_rows(std::size_t width, std::size_t height) {
  assert(width > 0 && height > 0);
  if (to_width_ != 0) {
    // A separable transform is applied by the scaler as it reads each
    // pixel, which spares encoding the row to sRGB and decoding it again.
    const SeparableTransform* separable =
        rows_converted_ ? converter_->separable() : nullptr;
    scaler_.emplace(width, height, *window_, separable);
    scaling_.emplace(
        *scaler_, 3 * width, height,
        rows_converted_ && separable == nullptr ? &*converter_ : nullptr);
    return;
  }
  picture_.width = width;
  picture_.height = height;
  // The stream is asked last, once nothing is left to turn or crop.
  if (stream_ != nullptr && orientation_ == 1 && !crop_ &&
      stream_->begin(width, height)) {
    streaming_ = true;
    return;
  }
  picture_.rgb.resize(3 * width * height);
}

void PictureSink::take_whole(Picture picture) {
  // Moved to the sink's list because finish overwrites the picture's own.
  for (std::string& warning : picture.warnings) {
    warnings_.push_back(std::move(warning));
  }
  picture.warnings.clear();
  if (to_width_ == 0) {
    picture_ = std::move(picture);
    return;
  }
  begin_rows(picture.width, picture.height);
  const std::size_t row_bytes = 3 * picture.width;
  for (std::size_t y = 0; y < picture.height; ++y) {
    std::uint8_t* row = next_row();
    if (picture.indexed()) {
      for (std::size_t x = 0; x < picture.width; ++x) {
        const Rgb c = picture.palette[picture.indices[y * picture.width + x]];
        row[3 * x] = c.r;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.b;
      }
    } else {
      std::copy_n(&picture.rgb[y * row_bytes], row_bytes, row);
    }
    row_done();
  }
}

Picture PictureSink::finish() {
  if (streaming_) stream_->finish();
  if (scaling_) {
    // Every row must be scaled before the picture is taken, and the thread goes before the scaler
    // it refers to.
    scaling_->finish();
    scaling_.reset();
    picture_ = scaler_->take_picture();
  }
  if (orientation_ != 1) orient(picture_, orientation_);
  if (crop_) crop(picture_, *crop_);
  picture_.warnings = std::move(warnings_);
  return std::move(picture_);
}

}  // namespace indexing

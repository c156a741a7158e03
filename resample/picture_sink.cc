#include "resample/picture_sink.h"

#include <algorithm>
#include <cassert>

#include "picture/orientation.h"
#include "resample/scaling.h"

namespace indexing {

base::Status PictureSink::start(std::size_t width, std::size_t height,
                                int orientation) {
  assert(width > 0 && height > 0 && orientation >= 1 && orientation <= 8);
  orientation_ = orientation;
  const bool swaps = orientation >= 5;
  const std::size_t upright_width = swaps ? height : width,
                    upright_height = swaps ? width : height;
  if (scale_width_ == 0 || scale_width_ == upright_width) {
    return base::Status::ok();
  }
  const std::size_t scaled =
      scaled_height(upright_width, upright_height, scale_width_);
  if (base::Status s = check_pixel_count(name_, scale_width_, scaled);
      !s.is_ok()) {
    return s;
  }
  to_width_ = swaps ? scaled : scale_width_;
  to_height_ = swaps ? scale_width_ : scaled;
  return base::Status::ok();
}

std::size_t PictureSink::scaled_width() const { return to_width_; }

const RowConverter& PictureSink::converter(const FileColors& file_colors,
                                           PixelLayout layout) {
  assert(!converter_);
  converter_.emplace(file_colors, layout, name_, warnings_);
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
    scaler_.emplace(width, height, to_width_, to_height_, separable);
    scaling_.emplace(*scaler_, 3 * width, height,
                     rows_converted_ && separable == nullptr ? &*converter_
                                                             : nullptr);
    return;
  }
  picture_.width = width;
  picture_.height = height;
  picture_.rgb.resize(3 * width * height);
}

void PictureSink::take_whole(Picture picture) {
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
  if (scaling_) {
    scaling_->finish();
    scaling_.reset();
    picture_ = scaler_->take_picture();
  }
  if (orientation_ != 1) orient(picture_, orientation_);
  picture_.warnings = std::move(warnings_);
  return std::move(picture_);
}

}  // namespace indexing

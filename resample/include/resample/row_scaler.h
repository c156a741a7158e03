// Scaling that takes the old picture a row at a time, top to bottom, and
// keeps only the few old rows the next new row is made of, each already
// resampled across: the old picture is never held whole.
//
// Filtered in linear light (scaling.h says how); an 8-bit sRGB value
// becomes linear light through a table. The result is the same, bit for
// bit, on every machine and whether the rows come from a decoder or from
// a picture in memory.
//
// The old rows may instead be a file's own 8-bit RGB, with the separable
// transform (separable_transform.h) that makes them sRGB: each channel's
// field of a pixel's sum gives, through one table, the linear light of its
// 8-bit sRGB encoding, without the row being written between, so the
// picture is the same, bit for bit, as the encoded rows' would be.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "color/separable_transform.h"
#include "picture/picture.h"

namespace indexing {

class RowScaler {
 public:
  // The part of the picture scaled to `width` x `height` that is made: a
  // crop is then never made whole, and no new pixel outside it is summed.
  struct Window {
    std::size_t width, height;  // the whole scaled picture's
    std::size_t left = 0, top = 0;
    std::size_t kept_width = width, kept_height = height;
  };

  // Allocates the new picture, the window's kept part (both sides > 0);
  // the caller has checked it against kMaxPixels. `transform`, where not
  // null, is what makes the old rows sRGB; it must outlive this.
  RowScaler(std::size_t from_width, std::size_t from_height,
            const Window& window,
            const SeparableTransform* transform = nullptr);

  // The next old row: 3 bytes a pixel, from_width pixels.
  void take_row(const std::uint8_t* rgb);

  // The new picture, RGB, once every old row is taken (old rows below the
  // window's last may be taken or not).
  Picture take_picture();

 private:
  // For each new pixel along one axis that is made, the old pixels it is
  // made of and their weights, which add up to 1.
  struct Taps {
    std::vector<std::size_t> first;  // per new pixel
    std::vector<std::size_t> count;
    std::vector<std::size_t> start;  // of its weights in `weights`
    std::vector<float> weights;
    std::size_t widest = 0;  // the largest count
  };
  // New pixels `first` to `first + count - 1` of `to`.
  static Taps taps_for(std::size_t from, std::size_t to, std::size_t first,
                       std::size_t count);
  static Taps area_taps(std::size_t from, std::size_t to, std::size_t first,
                        std::size_t count);
  static Taps linear_taps(std::size_t from, std::size_t to, std::size_t first,
                          std::size_t count);

  // `light(p, c)` is channel c's linear light of the old pixel at p.
  template <typename Light>
  void resample_across(const std::uint8_t* rgb, float* out,
                       Light light) const;
  void finish_ready_rows();
  float* held_row(std::size_t old_y) {
    return &held_[(old_y % down_.widest) * 3 * to_width_];
  }
  void take_taps_across(const Taps& across);

  std::size_t to_width_, to_height_;  // the kept part's
  Taps down_;
  // The taps across, each new pixel's padded to across_taps_ with zero
  // weights on its last old pixel, so that every new pixel's loop runs the
  // same number of times; adding zero leaves the sum as it was.
  std::size_t across_taps_;
  std::vector<std::uint32_t> across_pixel_;  // old pixel, per tap
  std::vector<float> across_weight_;
  const SeparableTransform* transform_;
  // Where transform_ is set: each field's linear light, that of its
  // encoded value.
  std::vector<float> field_linear_;
  void take_field_linear();
  std::uint8_t to_srgb(float linear) const;

  std::array<float, 255> boundaries_;  // linear light between sRGB values
  // For each of kBuckets equal steps of linear light from 0 to 1, the
  // sRGB value of its lower end: where the search for a value in the step
  // starts.
  static constexpr int kBuckets = 4096;
  std::array<std::uint8_t, kBuckets> bucket_start_;
  // Old rows resampled across, a ring of down_.widest: old row y is at
  // y % down_.widest while a new row still needs it.
  std::vector<float> held_;
  std::vector<float> sum_;  // one new row, in linear light
  std::size_t rows_taken_ = 0, rows_made_ = 0;
  Picture picture_;
};

}  // namespace indexing

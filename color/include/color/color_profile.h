// A picture file's pixels made 8-bit sRGB, a row at a time, whatever their
// layout: gray, RGB or CMYK, with or without alpha, 8 or 16 bits a sample.
// Where the file says what its colors mean (an embedded ICC profile, or a
// description of its primaries and transfer curve) they go through Little
// CMS to sRGB, perceptual intent, 16-bit samples at 16 bits; where it says
// nothing they are sRGB already. Alpha is then composited over black, and
// CMYK without a profile is the inks' product with black, as a JPEG's is.
//
// A profile that cannot be used (Little CMS cannot read it, or it is for
// other colors than the pixels', or it is longer than kMaxProfileBytes, or
// its reader could not take it whole, or this build has no Little CMS)
// leaves the pixels read as sRGB, with a warning line: a viewer would still
// show the picture.
//
// The conversion works on rows, so that a reader can hand it each row as
// its library decodes it, and a scaler can take rows as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "color/separable_transform.h"

namespace indexing {

// How a row's pixels are stored: each pixel's color samples, then its
// alpha where it has one; samples of 16 bits are of the machine's byte
// order.
struct PixelLayout {
  enum class Colors { kGray, kRgb, kCmyk };
  Colors colors = Colors::kRgb;
  bool alpha = false;
  bool sixteen_bits = false;
  // CMYK whose 0 is full ink, as Adobe's programs write it in JPEG.
  bool inverted_inks = false;

  std::size_t samples() const;  // a pixel's
  std::size_t bytes_per_pixel() const {
    return samples() * (sixteen_bits ? 2 : 1);
  }
};

// An RGB color space told by its primaries and white point (CIE xy) and
// its transfer curve, as HEIF's nclx box and JPEG XL's header tell it.
struct ColorDescription {
  enum class Transfer { kSrgb, kBt709, kLinear, kGamma22, kGamma28 };
  double red_x, red_y, green_x, green_y, blue_x, blue_y, white_x, white_y;
  Transfer transfer = Transfer::kSrgb;
};

// The longest profile taken: Little CMS holds several times a profile's
// bytes while it builds a transform (a 50 MB profile took 685 MB), and
// the profiles of photographs and printers are of a few hundred kilobytes
// to a few megabytes.
inline constexpr std::size_t kMaxProfileBytes = std::size_t{4} << 20;

// What a file says of its colors: an ICC profile's bytes, or a
// description, or nothing (sRGB).
struct FileColors {
  std::vector<std::uint8_t> icc;
  std::optional<ColorDescription> description;
  // A profile the file has that its reader could not take: longer than
  // kMaxProfileBytes (not copied), or dropped by the format's library.
  bool unusable_profile = false;

  // Takes `size` bytes at `profile`, or marks them unusable when there are
  // more than kMaxProfileBytes.
  void take_profile(const std::uint8_t* profile, std::size_t size);
};

class RowConverter {
 public:
  // A converter of rows of `layout` from the colors `file_colors` say;
  // any warning, naming the picture `name`, is appended to `warnings`.
  RowConverter(const FileColors& file_colors, PixelLayout layout,
               const std::string& name, std::vector<std::string>& warnings);
  ~RowConverter();
  RowConverter(const RowConverter&) = delete;
  RowConverter& operator=(const RowConverter&) = delete;

  // `count` pixels of `layout` at `row` as 8-bit sRGB at `rgb` (three
  // bytes a pixel). `row` and `rgb` may be the same bytes when the layout
  // is 8-bit RGB.
  void convert(const std::uint8_t* row, std::size_t count,
               std::uint8_t* rgb) const;

  // Whether the colors go through a profile's transform.
  bool transforms() const { return transform_ != nullptr; }
  // The transform of 8-bit RGB without alpha channel by channel, where it
  // is one (a matrix-and-curves profile's); else null.
  const SeparableTransform* separable() const;

 private:
  struct Transform;
  void look_up_grays(const std::uint8_t* row, std::size_t count,
                     std::uint8_t* rgb) const;

  PixelLayout layout_;
  std::unique_ptr<Transform> transform_;
};

}  // namespace indexing

// BMP, read by hand: the BITMAPINFOHEADER and its longer forms (52 and 56
// bytes, V4, V5), rows bottom-up or top-down. 1, 4 and 8 bits a pixel keep
// their color table and indices, uncompressed or RLE8 and RLE4 (pixels an
// RLE stream skips are black; a run may end in the padding an uncompressed
// row would have, to four bytes, as ImageMagick writes its runs, and what
// it draws there is dropped); 16 and 32 bits take their bit fields (5-5-5
// and 8-8-8 by default), each scaled to 8 bits with rounding, and an alpha
// field from the header (V3 and later) is composited over black; 24 bits
// is BGR. Every other kind is refused by name.
//
// An uncompressed raster has an exact length, checked before allocating;
// an RLE stream is walked once without writing, so that a truncated or bad
// one is refused before anything is allocated for its pixels.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <vector>

#include "decoders.h"

namespace indexing {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;

std::uint32_t u16(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8;
}
std::uint32_t u32(const std::uint8_t* at) {
  return u16(at) | u16(at + 2) << 16;
}

// One bit field of a 16- or 32-bit pixel, to 8 bits.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t most = 0;  // the field's largest value; 0 for no field

  explicit Field(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    most = m >> shift;
  }
  // Contiguous bits, or none.
  bool valid() const { return (most & (most + 1)) == 0; }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (most == 0) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + most / 2) / most);
  }
};

// "1 bit a pixel", "8 bits a pixel".
std::string bits_a_pixel(std::uint32_t depth) {
  return std::to_string(depth) + (depth == 1 ? " bit" : " bits") + " a pixel";
}

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6,
};

class BmpDecoder {
 public:
  BmpDecoder(std::span<const std::uint8_t> bytes, const std::string& name)
      : bytes_(bytes), name_(name) {}

  base::Status decode(Picture& picture) {
    if (base::Status s = read_header(); !s.is_ok()) return s;
    if (base::Status s = check_pixel_count(name_, width_, height_);
        !s.is_ok()) {
      return s;
    }
    if (base::Status s = read_color_table(); !s.is_ok()) return s;
    if (rle()) {
      if (base::Status s = walk_rle(nullptr); !s.is_ok()) return s;
    } else if (row_bytes() * height_ >
               bytes_.size() - std::min<std::size_t>(offset_, bytes_.size())) {
      return picture_failure(name_, "truncated");
    }
    picture.width = width_;
    picture.height = height_;
    if (depth_ <= 8) return read_indexed(picture);
    picture.rgb.resize(std::size_t{width_} * height_ * 3);
    read_true_color(picture.rgb.data());
    return base::Status::ok();
  }

 private:
  base::Status bad(const std::string& reason) const {
    return bad_picture(name_, "BMP", reason);
  }

  bool rle() const { return compression_ == kRle8 || compression_ == kRle4; }
  // 64 bits: a row of 2^28 pixels of 32 bits is past 32.
  std::uint64_t row_bytes() const {
    return (std::uint64_t{width_} * depth_ + 31) / 32 * 4;
  }
  // Where row y, counted from the top, starts in the file; inside it once
  // the raster's length is checked.
  std::size_t row_start(std::size_t y) const {
    const std::size_t stored = top_down_ ? y : height_ - 1 - y;
    return static_cast<std::size_t>(offset_ + stored * row_bytes());
  }

  base::Status read_header() {
    if (bytes_.size() < kFileHeaderBytes + 4) {
      return picture_failure(name_, "truncated");
    }
    offset_ = u32(&bytes_[10]);
    const std::uint32_t header = u32(&bytes_[14]);
    if (header != 40 && header != 52 && header != 56 && header != 108 &&
        header != 124) {
      return not_read(
          name_, "a BMP with a header of " + std::to_string(header) + " bytes");
    }
    if (bytes_.size() < kFileHeaderBytes + header) {
      return picture_failure(name_, "truncated");
    }
    const std::uint8_t* h = &bytes_[kFileHeaderBytes];
    const auto width = static_cast<std::int32_t>(u32(h + 4));
    const auto height = static_cast<std::int32_t>(u32(h + 8));
    depth_ = u16(h + 14);
    compression_ = u32(h + 16);
    colors_used_ = u32(h + 32);
    if (u16(h + 12) != 1 || width <= 0 || height == 0 || height == INT32_MIN) {
      return bad("the header's size or planes are wrong");
    }
    width_ = static_cast<std::uint32_t>(width);
    top_down_ = height < 0;
    height_ = static_cast<std::uint32_t>(top_down_ ? -height : height);
    table_at_ = kFileHeaderBytes + header;
    if (base::Status s = check_kind(); !s.is_ok()) return s;
    if (header >= 52 || compression_ == kBitFields ||
        compression_ == kAlphaBitFields) {
      return read_fields(header);
    }
    return base::Status::ok();
  }

  // The depth and compression together: what is read, and what refused.
  base::Status check_kind() const {
    const bool indexed = depth_ == 1 || depth_ == 4 || depth_ == 8;
    const bool fields = depth_ == 16 || depth_ == 32;
    if (!indexed && !fields && depth_ != 24) {
      return not_read(name_, "a BMP of " + bits_a_pixel(depth_));
    }
    const bool fits =
        compression_ == kRgb || (compression_ == kRle8 && depth_ == 8) ||
        (compression_ == kRle4 && depth_ == 4) ||
        ((compression_ == kBitFields || compression_ == kAlphaBitFields) &&
         fields);
    if (!fits) {
      return not_read(name_, "a BMP of " + bits_a_pixel(depth_) +
                                 " in compression " +
                                 std::to_string(compression_));
    }
    if (rle() && top_down_) return bad("a top-down RLE picture");
    return base::Status::ok();
  }

  // The bit fields: in the header from 52 bytes on, else after a
  // 40-byte header. Only those of BITFIELDS count, and an alpha field
  // only where the header or ALPHABITFIELDS gives one.
  base::Status read_fields(std::uint32_t header) {
    const bool after = header == 40;
    const std::size_t count = after ? (compression_ == kAlphaBitFields ? 4 : 3)
                                    : (header >= 56 ? 4 : 3);
    const std::size_t at = after ? table_at_ : kFileHeaderBytes + 40;
    if (bytes_.size() < at + 4 * count) {
      return picture_failure(name_, "truncated");
    }
    if (after) table_at_ += 4 * count;
    if (compression_ != kBitFields && compression_ != kAlphaBitFields) {
      return base::Status::ok();
    }
    for (std::size_t i = 0; i < count; ++i) {
      fields_[i] = Field(u32(&bytes_[at + 4 * i]));
      if (!fields_[i].valid()) return bad("a bit field is not contiguous");
    }
    return base::Status::ok();
  }

  base::Status read_color_table() {
    if (depth_ > 8) {
      if (compression_ == kRgb) {
        fields_[0] = Field(depth_ == 16 ? 0x7C00 : 0xFF0000);
        fields_[1] = Field(depth_ == 16 ? 0x03E0 : 0x00FF00);
        fields_[2] = Field(depth_ == 16 ? 0x001F : 0x0000FF);
      }
      return base::Status::ok();
    }
    const std::uint32_t most = 1u << depth_;
    const std::uint32_t count = colors_used_ == 0 ? most : colors_used_;
    if (count > most) {
      return bad(std::to_string(count) + " colors for " +
                 bits_a_pixel(depth_));
    }
    if (bytes_.size() < table_at_ + std::size_t{4} * count) {
      return picture_failure(name_, "truncated");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* c = &bytes_[table_at_ + 4 * i];
      palette_.push_back({c[2], c[1], c[0]});
    }
    return base::Status::ok();
  }

  base::Status read_indexed(Picture& picture) {
    picture.indices.resize(std::size_t{width_} * height_);
    // The file's own colors: a black added for skipped pixels is no index
    // a pixel of the file may name.
    const std::size_t table_colors = palette_.size();
    std::uint8_t highest = 0;
    if (rle()) {
      std::uint8_t black = 0;
      if (skips_ && !find_or_add_black(palette_, black)) {
        // A full table without black: the skipped pixels are made black
        // once the picture is RGB.
        black = 0;
        skip_to_rgb_ = true;
      }
      std::fill(picture.indices.begin(), picture.indices.end(), black);
      if (base::Status s = walk_rle(&picture); !s.is_ok()) return s;
      highest = rle_highest_;
    } else {
      for (std::size_t y = 0; y < height_; ++y) {
        const std::uint8_t* in = &bytes_[row_start(y)];
        std::uint8_t* out = &picture.indices[y * width_];
        for (std::size_t x = 0; x < width_; ++x) {
          const std::size_t bit = x * depth_;
          out[x] = static_cast<std::uint8_t>(
              in[bit / 8] >> (8 - depth_ - bit % 8) & ((1u << depth_) - 1));
        }
      }
      highest =
          *std::max_element(picture.indices.begin(), picture.indices.end());
    }
    if (highest >= table_colors) {
      return bad("a pixel's index is past the color table");
    }
    picture.palette = std::move(palette_);
    if (skip_to_rgb_) {
      expand_to_rgb(picture);
      for (std::size_t i = 0; i < drawn_.size(); ++i) {
        if (!drawn_[i]) std::fill_n(&picture.rgb[3 * i], 3, 0);
      }
    }
    return base::Status::ok();
  }

  void read_true_color(std::uint8_t* out) const {
    const bool alpha = fields_[3].most != 0;
    for (std::size_t y = 0; y < height_; ++y) {
      const std::uint8_t* in = &bytes_[row_start(y)];
      for (std::size_t x = 0; x < width_; ++x, out += 3) {
        if (depth_ == 24) {
          out[0] = in[3 * x + 2];
          out[1] = in[3 * x + 1];
          out[2] = in[3 * x];
          continue;
        }
        const std::uint32_t pixel =
            depth_ == 16 ? u16(in + 2 * x) : u32(in + 4 * x);
        const std::uint8_t a = alpha ? fields_[3](pixel) : 255;
        for (int k = 0; k < 3; ++k) out[k] = over_black(fields_[k](pixel), a);
      }
    }
  }

  // Walks the RLE stream from the raster's start: with `picture` null only
  // to check it (and learn whether it skips pixels), else writing each
  // pixel's index. Rows are counted from the bottom, as they are stored.
  base::Status walk_rle(Picture* picture) {
    const bool four = compression_ == kRle4;
    // Where a run may end: the row with its padding to four bytes.
    const std::size_t padded = row_bytes() * 8 / depth_;
    std::size_t at = offset_, x = 0, y = 0, drawn = 0;
    const auto put = [&](std::uint8_t index) {
      if (x < width_) {
        rle_highest_ = std::max(rle_highest_, index);
        if (picture != nullptr) {
          const std::size_t i = (height_ - 1 - y) * width_ + x;
          picture->indices[i] = index;
          if (skip_to_rgb_) drawn_[i] = true;
        }
        ++drawn;
      }
      ++x;
    };
    if (picture != nullptr && skip_to_rgb_) {
      drawn_.assign(std::size_t{width_} * height_, false);
    }
    for (;;) {
      if (at + 2 > bytes_.size()) return picture_failure(name_, "truncated");
      const std::uint8_t count = bytes_[at], value = bytes_[at + 1];
      at += 2;
      if (count > 0) {
        if (y >= height_ || count > padded - x) {
          return bad("an RLE run past the end of a row");
        }
        for (std::size_t i = 0; i < count; ++i) {
          put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
        }
        continue;
      }
      if (value == 0) {  // end of the row
        x = 0;
        ++y;
      } else if (value == 1) {  // end of the picture
        break;
      } else if (value == 2) {  // move right and up
        if (at + 2 > bytes_.size()) return picture_failure(name_, "truncated");
        x += bytes_[at];
        y += bytes_[at + 1];
        at += 2;
        if (x > width_ || y > height_)
          return bad("an RLE move past the picture");
      } else {  // `value` indices as they are, padded to 16 bits
        const std::size_t length = four ? (value + 1) / 2 : value;
        if (at + length > bytes_.size()) {
          return picture_failure(name_, "truncated");
        }
        if (y >= height_ || value > padded - x) {
          return bad("an RLE run past the end of a row");
        }
        for (std::size_t i = 0; i < value; ++i) {
          const std::uint8_t b = bytes_[at + (four ? i / 2 : i)];
          put(four ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b);
        }
        at += (length + 1) / 2 * 2;
      }
    }
    skips_ = drawn < std::uint64_t{width_} * height_;
    return base::Status::ok();
  }

  std::span<const std::uint8_t> bytes_;
  const std::string& name_;
  std::size_t offset_ = 0;    // of the raster
  std::size_t table_at_ = 0;  // of the color table
  std::uint32_t width_ = 0, height_ = 0, depth_ = 0, compression_ = 0,
                colors_used_ = 0;
  bool top_down_ = false;
  Field fields_[4] = {Field(0), Field(0), Field(0), Field(0)};
  std::vector<Rgb> palette_;
  bool skips_ = false;            // the RLE stream leaves pixels undrawn
  std::uint8_t rle_highest_ = 0;  // the highest index the stream draws
  bool skip_to_rgb_ = false;      // ... and the table has no room for black
  std::vector<bool> drawn_;       // which pixels it drew, then
};

}  // namespace

base::Status decode_bmp(std::span<const std::uint8_t> bytes,
                        const std::string& name, Picture& picture) {
  return BmpDecoder(bytes, name).decode(picture);
}

}  // namespace indexing

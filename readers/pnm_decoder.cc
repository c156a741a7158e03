// PBM, PGM and PPM (P1 to P6), as Netpbm defines them: a header of
// numbers separated by white space and # comments, then the raster, as
// decimal text (plain: P1, P2, P3) or as bytes after exactly one white
// space (raw: P4, P5, P6; two bytes a sample, most significant first, when
// the maxval exceeds 255). In PBM 1 is black. Samples are scaled from
// 0..maxval to 0..255, rounded. Anything after the first picture is
// ignored.
#include <algorithm>
#include <vector>

#include "decoders.h"

namespace indexing {

namespace {

constexpr std::uint64_t kMaxMaxval = 65535;

bool is_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

struct Format {
  bool plain;
  bool bitmap;  // PBM: no maxval, 1 bit a pixel
  int channels;
};

Format format_of(std::uint8_t digit) {
  const int kind = (digit - '1') % 3;  // 0 PBM, 1 PGM, 2 PPM
  return {digit <= '3', kind == 0, kind == 2 ? 3 : 1};
}

class PnmParser {
 public:
  PnmParser(std::span<const std::uint8_t> bytes, const std::string& name)
      : bytes_(bytes), name_(name), format_(format_of(bytes[1])) {}

  base::Status decode(Picture& picture) {
    std::uint64_t width, height, maxval = 1;
    if (!header_number(width) || !header_number(height) ||
        (!format_.bitmap && !header_number(maxval)) || width == 0 ||
        height == 0 || maxval == 0 || maxval > kMaxMaxval ||
        (!format_.plain && (at_ == bytes_.size() || !is_space(bytes_[at_])))) {
      return picture_failure(name_, "bad PNM header");
    }
    if (base::Status s = check_pixel_count(name_, width, height); !s.is_ok()) {
      return s;
    }
    if (!format_.plain) ++at_;  // the one white space before the raster
    if (!holds_raster(width, height, maxval)) {
      return picture_failure(name_, "truncated");
    }
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(width * height * 3);
    make_scale(maxval);
    if (!(format_.plain ? read_plain(picture) : read_raw(picture, maxval))) {
      return picture_failure(name_, truncated_ ? "truncated" : "bad PNM data");
    }
    return base::Status::ok();
  }

 private:
  std::size_t left() const { return bytes_.size() - at_; }

  void skip_space_and_comments() {
    while (at_ < bytes_.size()) {
      if (is_space(bytes_[at_])) {
        ++at_;
      } else if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n' &&
               bytes_[at_] != '\r') {
          ++at_;
        }
      } else {
        break;
      }
    }
  }

  // Decimal digits; a value past 2^40 is kept as 2^40, which every limit
  // refuses.
  bool digits(std::uint64_t& value) {
    constexpr std::uint64_t kHuge = std::uint64_t{1} << 40;
    const std::size_t start = at_;
    value = 0;
    while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
      value = std::min(kHuge, value * 10 + (bytes_[at_] - '0'));
      ++at_;
    }
    return at_ > start;
  }

  // A header number must follow white space or a comment.
  bool header_number(std::uint64_t& value) {
    const std::size_t before = at_;
    skip_space_and_comments();
    return at_ > before && digits(value);
  }

  // Raw rasters have an exact length; a plain sample takes at least a byte.
  bool holds_raster(std::uint64_t width, std::uint64_t height,
                    std::uint64_t maxval) const {
    if (format_.plain) return width * height * format_.channels <= left();
    const std::uint64_t row =
        format_.bitmap ? (width + 7) / 8
                       : width * format_.channels * (maxval > 255 ? 2 : 1);
    return row * height <= left();
  }

  void make_scale(std::uint64_t maxval) {
    scale_.resize(maxval + 1);
    for (std::uint64_t v = 0; v <= maxval; ++v) {
      scale_[v] = static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
    }
  }

  // Puts sample `value` at `rgb` (three channels for PGM, one for PPM).
  bool store(std::uint64_t value, std::uint8_t* rgb) const {
    if (value >= scale_.size()) return false;
    const std::uint8_t v = scale_[value];
    std::fill(rgb, rgb + 4 - format_.channels, v);
    return true;
  }

  bool read_plain(Picture& picture) {
    std::uint8_t* out = picture.rgb.data();
    const std::size_t samples = picture.rgb.size() / 3 * format_.channels;
    const std::size_t step = 4 - format_.channels;
    for (std::size_t i = 0; i < samples; ++i, out += step) {
      skip_space_and_comments();
      if (at_ == bytes_.size()) {
        truncated_ = true;
        return false;
      }
      std::uint64_t value;
      if (format_.bitmap) {
        // PBM digits need no white space between them.
        const std::uint8_t bit = bytes_[at_++];
        if (bit != '0' && bit != '1') return false;
        value = bit == '0' ? 1 : 0;  // 1 is black
      } else if (!digits(value)) {
        return false;
      }
      if (!store(value, out)) return false;
    }
    return true;
  }

  bool read_raw(Picture& picture, std::uint64_t maxval) {
    std::uint8_t* out = picture.rgb.data();
    const std::uint8_t* in = bytes_.data() + at_;
    if (format_.bitmap) {
      for (std::size_t y = 0; y < picture.height; ++y) {
        for (std::size_t x = 0; x < picture.width; ++x, out += 3) {
          const bool black = in[x / 8] >> (7 - x % 8) & 1;
          std::fill(out, out + 3, black ? 0 : 255);
        }
        in += (picture.width + 7) / 8;
      }
      return true;
    }
    const std::size_t samples = picture.rgb.size() / 3 * format_.channels;
    const std::size_t step = 4 - format_.channels;
    const bool wide = maxval > 255;
    for (std::size_t i = 0; i < samples; ++i, out += step) {
      const std::uint64_t value =
          wide ? std::uint64_t{in[0]} << 8 | in[1] : in[0];
      in += wide ? 2 : 1;
      if (!store(value, out)) return false;
    }
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  const std::string& name_;
  Format format_;
  std::size_t at_ = 2;  // past the magic number
  std::vector<std::uint8_t> scale_;
  bool truncated_ = false;
};

}  // namespace

base::Status decode_pnm(std::span<const std::uint8_t> bytes,
                        const std::string& name, Picture& picture) {
  return PnmParser(bytes, name).decode(picture);
}

}  // namespace indexing

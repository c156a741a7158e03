// TIFF through libtiff, as scanners and photo programs write it: the first
// page, in strips or tiles, its samples interleaved or in planes, of any
// compression libtiff decodes (none, LZW, Deflate, PackBits, JPEG, the fax
// codes); gray (either polarity), RGB, CMYK (read as a JPEG's), and
// palette, 1 to 16 bits a sample; unassociated alpha composited over
// black, associated alpha already is. YCbCr is read only as JPEG of
// interleaved samples, which libtiff's codec turns to RGB. Gray, RGB and CMYK go through the
// file's ICC profile (color_profile.h); a palette picture stays indexed,
// its colors through the profile, unless its Orientation tag turns it,
// when it becomes RGB. The Orientation tag is applied.
//
// Limits, before allocating: the pixel limit from the header; each strip
// or tile must lie within the file; the samples the strips claim must fit
// what their compression can make of their bytes; a tile may take no more
// than the picture's samples or kSpareTileBytes; and no single allocation
// of libtiff's may pass kMaxLibraryBytes. Strips of interleaved samples
// are read a row at a time, so that a strip of the whole picture is not
// held whole.
//
// A damaged file is an error, though libtiff only warns of it: a read past
// the end (a tag whose data was cut off, which libtiff drops), a palette
// picture whose colormap libtiff dropped, and any warning while the pixels
// are decoded (libjpeg's "Corrupt JPEG data", a fax code's bad line).
#include "decoders.h"

#if SEP_HAVE_TIFF
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "color/color_profile.h"
#include "loaders/delay_loaded_library.h"
#include "memory_reader.h"
#include "picture/orientation.h"

namespace indexing {

namespace {

constexpr tmsize_t kMaxLibraryBytes = tmsize_t{256} << 20;
// Tiles are commonly 256 pixels square, however small the picture.
constexpr std::uint64_t kSpareTileBytes = std::uint64_t{16} << 20;

// The most bytes of samples a strip's compression makes of each of its
// bytes, for rows of `row_bytes` and pixels of `samples` samples: LZW's
// code of at least 9 bits stands for at most 4096 bytes; Deflate makes at
// most 1032; PackBits' run of 128 takes two bytes; a JPEG takes at least a
// bit for each 32 x 32 pixels (jpeg_decoder.cc), each pixel at most two
// bytes a sample; a fax code at least a bit a row. Others: LZW's bound.
std::uint64_t most_ratio(std::uint16_t compression, std::uint64_t row_bytes,
                         std::uint64_t samples) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1032;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
      return 32 * 32 * 8 * 2 * samples;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      return 8 * row_bytes;
    default:
      return 4096 * 8 / 9 + 1;
  }
}

struct Claimed {
  std::uint64_t width = 0, height = 0, photometric = 0;
};

// The size and photometric interpretation the first directory of a TIFF or
// BigTIFF claims, read without libtiff, which may change them; nothing
// where the header or the directory lies past the end.
Claimed claimed_tags(std::span<const std::uint8_t> bytes) {
  const bool big_endian = !bytes.empty() && bytes[0] == 'M';
  bool within = true;
  const auto number = [&](std::uint64_t at, std::uint64_t size) {
    std::uint64_t v = 0;
    if (at > bytes.size() || size > bytes.size() - at) {
      within = false;
      return v;
    }
    for (std::uint64_t i = 0; i < size; ++i) {
      v = v << 8 | bytes[at + (big_endian ? i : size - 1 - i)];
    }
    return v;
  };
  const bool big_tiff = number(2, 2) == 43;
  // BigTIFF's offsets, counts and values are of 8 bytes.
  const std::uint64_t wide = big_tiff ? 8 : 4;
  const std::uint64_t directory = number(big_tiff ? 8 : 4, wide);
  const std::uint64_t count_bytes = big_tiff ? 8 : 2;
  const std::uint64_t entries = number(directory, count_bytes);
  Claimed size;
  for (std::uint64_t i = 0; within && i < entries; ++i) {
    const std::uint64_t entry = directory + count_bytes + i * (4 + 2 * wide);
    const std::uint64_t tag = number(entry, 2), type = number(entry + 2, 2);
    const std::uint64_t value_at = entry + 4 + wide;
    const std::uint64_t value = type == TIFF_SHORT   ? number(value_at, 2)
                                : type == TIFF_LONG  ? number(value_at, 4)
                                : type == TIFF_LONG8 ? number(value_at, 8)
                                                     : 0;
    if (tag == TIFFTAG_IMAGEWIDTH) size.width = value;
    if (tag == TIFFTAG_IMAGELENGTH) size.height = value;
    if (tag == TIFFTAG_PHOTOMETRIC) size.photometric = value;
  }
  return within ? size : Claimed{};
}

class TiffDecoder {
 public:
  TiffDecoder(std::span<const std::uint8_t> bytes, const std::string& name)
      : file_(bytes), name_(name) {}
  ~TiffDecoder() {
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }
  TiffDecoder(const TiffDecoder&) = delete;
  TiffDecoder& operator=(const TiffDecoder&) = delete;

  base::Status decode(Picture& picture) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return out_of_memory(name_);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryBytes);
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, this);
    // "m": read through on_read, which tells where the file ended early.
    tiff_ = TIFFClientOpenExt(name_.c_str(), "rm", this, on_read, on_write,
                              on_seek, on_close, on_size, no_map, no_unmap,
                              options);
    TIFFOpenOptionsFree(options);
    if (tiff_ == nullptr) return failure();
    if (file_.truncated()) return picture_failure(name_, "truncated");
    if (base::Status s = read_tags(); !s.is_ok()) return s;
    if (base::Status s = check_strips(); !s.is_ok()) return s;
    decoding_ = true;
    picture.width = width_;
    picture.height = height_;
    if (palette_) {
      if (base::Status s = read_indexed(picture); !s.is_ok()) return s;
    } else if (base::Status s = read_colors(picture); !s.is_ok()) {
      return s;
    }
    if (orientation_ != 1) {
      if (picture.indexed()) expand_to_rgb(picture);
      orient(picture, orientation_);
    }
    return base::Status::ok();
  }

 private:
  base::Status failure() const {
    if (file_.truncated()) return picture_failure(name_, "truncated");
    if (message_[0] != '\0') return bad(message_);
    // libtiff refuses some directories without a word: one whose strip's
    // bytes overflow its 64-bit sums (2^32 - 1 pixels square, say), far
    // past sepindex's limit, which is then the one to say.
    const Claimed claimed = claimed_tags(file_.bytes());
    if (base::Status s =
            check_pixel_count(name_, claimed.width, claimed.height);
        !s.is_ok()) {
      return s;
    }
    return bad("libtiff refuses it without a reason");
  }
  base::Status bad(const std::string& reason) const {
    return bad_picture(name_, "TIFF", reason);
  }
  base::Status unread(const std::string& what) const {
    return not_read(name_, what);
  }

  template <typename T>
  T tag(ttag_t which, T otherwise) const {
    T value = otherwise;
    return TIFFGetFieldDefaulted(tiff_, which, &value) == 1 ? value
                                                            : otherwise;
  }

  base::Status read_tags() {
    if (TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width_) != 1 ||
        TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height_) != 1 ||
        width_ == 0 || height_ == 0) {
      return bad("no image size");
    }
    if (base::Status s = check_pixel_count(name_, width_, height_);
        !s.is_ok()) {
      return s;
    }
    bits_ = tag<std::uint16_t>(TIFFTAG_BITSPERSAMPLE, 1);
    samples_ = tag<std::uint16_t>(TIFFTAG_SAMPLESPERPIXEL, 1);
    compression_ = tag<std::uint16_t>(TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    separate_ = tag<std::uint16_t>(TIFFTAG_PLANARCONFIG,
                                   PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE;
    const std::uint16_t orientation =
        tag<std::uint16_t>(TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    orientation_ = orientation >= 1 && orientation <= 8 ? orientation : 1;
    if (tag<std::uint16_t>(TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) !=
        SAMPLEFORMAT_UINT) {
      return unread("a TIFF of other than unsigned integer samples");
    }
    if (bits_ < 1 || bits_ > 16) {
      return unread("a TIFF of " + std::to_string(bits_) + "-bit samples");
    }
    std::uint16_t photometric = 0;
    if (TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
      return bad("no photometric interpretation");
    }
    if (claimed_tags(file_.bytes()).photometric == PHOTOMETRIC_PALETTE &&
        photometric != PHOTOMETRIC_PALETTE) {
      return bad("a palette picture without a colormap");
    }
    if (base::Status s = read_photometric(photometric); !s.is_ok()) return s;
    read_alpha();
    std::uint32_t length = 0;
    void* profile = nullptr;
    if (TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &length, &profile) == 1 &&
        profile != nullptr) {
      file_colors_.take_profile(static_cast<const std::uint8_t*>(profile),
                                length);
    }
    return base::Status::ok();
  }

  base::Status read_photometric(std::uint16_t photometric) {
    switch (photometric) {
      case PHOTOMETRIC_MINISWHITE:
        inverted_ = true;
        [[fallthrough]];
      case PHOTOMETRIC_MINISBLACK:
        layout_.colors = PixelLayout::Colors::kGray;
        colors_ = 1;
        break;
      case PHOTOMETRIC_PALETTE:
        if (bits_ > 8) return unread("a palette TIFF of over 8 bits");
        palette_ = true;
        colors_ = 1;
        break;
      case PHOTOMETRIC_YCBCR:
        if (compression_ != COMPRESSION_JPEG) {
          return unread("a YCbCr TIFF not compressed as JPEG");
        }
        if (separate_) return unread("a YCbCr TIFF in separate planes");
        // libtiff's JPEG codec gives RGB.
        TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        [[fallthrough]];
      case PHOTOMETRIC_RGB:
        colors_ = 3;
        break;
      case PHOTOMETRIC_SEPARATED:
        if (tag<std::uint16_t>(TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK) {
          return unread("a TIFF of inks other than CMYK");
        }
        layout_.colors = PixelLayout::Colors::kCmyk;
        colors_ = 4;
        break;
      default:
        return unread(unread_kind(photometric));
    }
    if (samples_ < colors_) return bad("fewer samples than colors");
    return base::Status::ok();
  }

  static std::string unread_kind(std::uint16_t photometric) {
    switch (photometric) {
      case PHOTOMETRIC_MASK:
        return "a TIFF transparency mask";
      case PHOTOMETRIC_CIELAB:
        return "a CIELAB TIFF";
      case PHOTOMETRIC_ICCLAB:
        return "an ICC Lab TIFF";
      case PHOTOMETRIC_ITULAB:
        return "an ITU Lab TIFF";
      case PHOTOMETRIC_CFA:
        return "a TIFF of a color filter array";
      case PHOTOMETRIC_LOGL:
        return "a LogL TIFF";
      case PHOTOMETRIC_LOGLUV:
        return "a LogLuv TIFF";
      default:
        return "a TIFF of photometric interpretation " +
               std::to_string(photometric);
    }
  }

  // The first extra sample, where it is unassociated alpha, is composited;
  // associated alpha is already over black, and other extras are dropped.
  void read_alpha() {
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (palette_ || samples_ == colors_ ||
        TIFFGetField(tiff_, TIFFTAG_EXTRASAMPLES, &count, &kinds) != 1 ||
        count == 0 || kinds == nullptr) {
      return;
    }
    layout_.alpha = kinds[0] == EXTRASAMPLE_UNASSALPHA;
  }

  // The samples a pixel keeps, out of `samples_`.
  std::size_t kept() const { return colors_ + (layout_.alpha ? 1 : 0); }
  std::size_t depth_bytes() const { return bits_ > 8 ? 2 : 1; }

  base::Status check_strips() {
    // TIFFNumberOfStrips counts strips of RowsPerStrip even in a tiled
    // file.
    const std::uint32_t count = TIFFIsTiled(tiff_) != 0
                                    ? TIFFNumberOfTiles(tiff_)
                                    : TIFFNumberOfStrips(tiff_);
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      int error = 0;
      const std::uint64_t at = TIFFGetStrileOffsetWithErr(tiff_, i, &error);
      const std::uint64_t length =
          TIFFGetStrileByteCountWithErr(tiff_, i, &error);
      if (error != 0) return failure();
      if (at > file_.size() || length > file_.size() - at) {
        return picture_failure(name_, "truncated");
      }
      total += length;
    }
    const std::uint64_t row = row_bytes(width_, samples_);
    if (row * height_ > most_ratio(compression_, row, samples_) *
                            std::max<std::uint64_t>(total, 1)) {
      return picture_failure(name_, "truncated");
    }
    return base::Status::ok();
  }

  base::Status read_colors(Picture& picture) {
    layout_.sixteen_bits = bits_ > 8;
    const RowConverter converter(file_colors_, layout_, name_,
                                 picture.warnings);
    picture.rgb.resize(std::size_t{width_} * height_ * 3);
    return read_bands([&](std::size_t y, const std::uint8_t* row) {
      converter.convert(row, width_, &picture.rgb[y * width_ * 3]);
    });
  }

  base::Status read_indexed(Picture& picture) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) {
      return bad("a palette picture without a colormap");
    }
    const std::size_t colors = std::size_t{1} << bits_;
    // Some writers store 8-bit colors; 16-bit ones reach past 255.
    bool eight = true;
    for (std::size_t i = 0; i < colors; ++i) {
      eight = eight && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    }
    std::vector<std::uint16_t> table(3 * colors);
    for (std::size_t i = 0; i < colors; ++i) {
      const std::uint16_t* channel[] = {red, green, blue};
      for (int c = 0; c < 3; ++c) {
        table[3 * i + c] =
            static_cast<std::uint16_t>(eight ? channel[c][i] * 257 : channel[c][i]);
      }
    }
    PixelLayout layout;
    layout.sixteen_bits = true;
    const RowConverter converter(file_colors_, layout, name_,
                                 picture.warnings);
    std::vector<std::uint8_t> rgb(3 * colors);
    converter.convert(reinterpret_cast<const std::uint8_t*>(table.data()),
                      colors, rgb.data());
    for (std::size_t i = 0; i < colors; ++i) {
      picture.palette.push_back({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
    }
    picture.indices.resize(std::size_t{width_} * height_);
    return read_bands([&](std::size_t y, const std::uint8_t* row) {
      std::memcpy(&picture.indices[y * width_], row, width_);
    });
  }

  // Each row of the picture, top to bottom, as the kept samples of each
  // pixel, 8 bits or (over 8) the machine's 16, to `take(y, row)`.
  template <typename Take>
  base::Status read_bands(Take take) {
    const bool tiled = TIFFIsTiled(tiff_) != 0;
    if (!tiled && !separate_) return read_rows(take);
    std::uint32_t block_width = width_, block_height = 0;
    if (tiled) {
      TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &block_width);
      TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &block_height);
    } else {
      block_height = tag<std::uint32_t>(TIFFTAG_ROWSPERSTRIP, height_);
    }
    if (block_width == 0 || block_height == 0) return bad("no strip size");
    const tmsize_t block_size =
        tiled ? TIFFTileSize(tiff_) : TIFFStripSize(tiff_);
    if (block_size <= 0) return failure();
    if (tiled &&
        static_cast<std::uint64_t>(block_size) >
            std::max(row_bytes(width_, samples_) * height_, kSpareTileBytes)) {
      return bad("tiles of " + std::to_string(block_width) + " x " +
                 std::to_string(block_height) + " for a picture of " +
                 std::to_string(width_) + " x " + std::to_string(height_));
    }
    block_height = std::min(block_height, height_);
    const std::size_t block_samples = separate_ ? 1 : samples_;
    const std::size_t block_row_bytes = row_bytes(block_width, block_samples);
    if (block_row_bytes * block_height > static_cast<std::size_t>(block_size)) {
      return bad("strips smaller than their rows");
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(block_size));
    const std::size_t pixel_bytes = kept() * depth_bytes();
    std::vector<std::uint8_t> band(std::size_t{width_} * block_height *
                                   pixel_bytes);
    const std::size_t planes = separate_ ? kept() : 1;
    for (std::uint32_t y = 0; y < height_; y += block_height) {
      const std::uint32_t rows = std::min(block_height, height_ - y);
      for (std::uint32_t x = 0; x < width_; x += block_width) {
        const std::uint32_t columns = std::min(block_width, width_ - x);
        for (std::size_t plane = 0; plane < planes; ++plane) {
          const auto sample = static_cast<std::uint16_t>(plane);
          const tmsize_t read =
              tiled ? TIFFReadEncodedTile(
                          tiff_, TIFFComputeTile(tiff_, x, y, 0, sample),
                          block.data(), block_size)
                    : TIFFReadEncodedStrip(
                          tiff_, TIFFComputeStrip(tiff_, y, sample),
                          block.data(), block_size);
          if (read < 0 || message_[0] != '\0') return failure();
          for (std::uint32_t r = 0; r < rows; ++r) {
            unpack(&block[r * block_row_bytes], block_samples, columns,
                   separate_ ? plane : 0,
                   &band[(std::size_t{r} * width_ + x) * pixel_bytes]);
          }
        }
      }
      for (std::uint32_t r = 0; r < rows; ++r) {
        take(y + r, &band[std::size_t{r} * width_ * pixel_bytes]);
      }
    }
    return base::Status::ok();
  }

  // The rows of strips of interleaved samples, one at a time.
  template <typename Take>
  base::Status read_rows(Take take) {
    const tmsize_t line_size = TIFFScanlineSize(tiff_);
    if (line_size <= 0) return failure();
    if (row_bytes(width_, samples_) > static_cast<std::uint64_t>(line_size)) {
      return bad("strips smaller than their rows");
    }
    std::vector<std::uint8_t> line(static_cast<std::size_t>(line_size));
    std::vector<std::uint8_t> row(std::size_t{width_} * kept() *
                                  depth_bytes());
    for (std::uint32_t y = 0; y < height_; ++y) {
      if (TIFFReadScanline(tiff_, line.data(), y, 0) != 1 ||
          message_[0] != '\0') {
        return failure();
      }
      unpack(line.data(), samples_, width_, 0, row.data());
      take(y, row.data());
    }
    return base::Status::ok();
  }

  // The bytes of a stored row of `columns` pixels of `samples` samples.
  std::uint64_t row_bytes(std::uint64_t columns, std::uint64_t samples) const {
    return (columns * samples * bits_ + 7) / 8;
  }

  // `columns` pixels of a stored row of `stored` samples a pixel into the
  // kept samples at `out`, from sample `first` of each pixel on (a plane's
  // one sample, when the samples lie in planes).
  void unpack(const std::uint8_t* in, std::size_t stored, std::size_t columns,
              std::size_t first, std::uint8_t* out) const {
    const std::size_t kept_samples = kept();
    const std::size_t taken = std::min(stored, kept_samples - first);
    const std::uint32_t max = (1u << bits_) - 1;
    for (std::size_t x = 0; x < columns; ++x) {
      for (std::size_t s = 0; s < taken; ++s) {
        std::uint32_t v = sample_at(in, x * stored + s);
        const bool color = first + s < colors_;
        if (inverted_ && color) v = max - v;
        const std::size_t at = x * kept_samples + first + s;
        if (palette_) {
          out[at] = static_cast<std::uint8_t>(v);
        } else if (bits_ > 8) {
          const auto wide = static_cast<std::uint16_t>(stretch(v, max, 65535));
          std::memcpy(out + 2 * at, &wide, 2);
        } else {
          out[at] = static_cast<std::uint8_t>(stretch(v, max, 255));
        }
      }
    }
  }

  // `v` of 0 to `max` as 0 to `top`, rounded; a sample already of that
  // depth, the common case, takes no division.
  static std::uint32_t stretch(std::uint32_t v, std::uint32_t max,
                               std::uint32_t top) {
    return max == top ? v : (v * top + max / 2) / max;
  }

  std::uint32_t sample_at(const std::uint8_t* in, std::size_t i) const {
    if (bits_ == 8) return in[i];
    if (bits_ == 16) {
      std::uint16_t v;  // libtiff gives the machine's order
      std::memcpy(&v, in + 2 * i, 2);
      return v;
    }
    // Packed from the most significant bit on.
    const std::size_t bit = i * bits_;
    std::uint32_t v = 0;
    for (std::size_t b = bit; b < bit + bits_; ++b) {
      v = v << 1 | ((in[b / 8] >> (7 - b % 8)) & 1);
    }
    return v;
  }

  static tmsize_t on_read(thandle_t self, void* data, tmsize_t size) {
    return static_cast<tmsize_t>(static_cast<TiffDecoder*>(self)->file_.read(
        data, static_cast<std::size_t>(size)));
  }
  static tmsize_t on_write(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t on_seek(thandle_t self, toff_t offset, int whence) {
    MemoryReader& file = static_cast<TiffDecoder*>(self)->file_;
    const std::uint64_t base = whence == SEEK_CUR   ? file.at()
                               : whence == SEEK_END ? file.size()
                                                    : 0;
    const std::uint64_t to = base + offset;
    file.seek(to);
    return to;
  }
  static int on_close(thandle_t) { return 0; }
  static toff_t on_size(thandle_t self) {
    return static_cast<TiffDecoder*>(self)->file_.size();
  }
  static int no_map(thandle_t, void**, toff_t*) { return 0; }
  static void no_unmap(thandle_t, void*, toff_t) {}
  static int on_error(TIFF*, void* self, const char*, const char* format,
                      va_list arguments) {
    auto* d = static_cast<TiffDecoder*>(self);
    if (d->message_[0] == '\0') {
      std::vsnprintf(d->message_, sizeof d->message_, format, arguments);
    }
    return 1;
  }
  // A warning while the directory is read is of a tag sepindex may not
  // need; while the pixels are decoded, of pixels lost.
  static int on_warning(TIFF* tiff, void* self, const char* module,
                        const char* format, va_list arguments) {
    if (static_cast<TiffDecoder*>(self)->decoding_) {
      return on_error(tiff, self, module, format, arguments);
    }
    return 1;
  }

  MemoryReader file_;
  const std::string& name_;
  TIFF* tiff_ = nullptr;
  char message_[160] = "";
  std::uint32_t width_ = 0, height_ = 0;
  std::uint16_t bits_ = 1, samples_ = 1, compression_ = COMPRESSION_NONE;
  std::size_t colors_ = 1;  // color samples a pixel
  bool separate_ = false, palette_ = false, inverted_ = false;
  bool decoding_ = false;
  int orientation_ = 1;
  PixelLayout layout_;
  FileColors file_colors_;
};

}  // namespace

base::Status decode_tiff(std::span<const std::uint8_t> bytes,
                         const std::string& name, Picture& picture) {
  if (base::Status s = load_tiff_library(name); !s.is_ok()) return s;
  return TiffDecoder(bytes, name).decode(picture);
}

}  // namespace indexing

#endif

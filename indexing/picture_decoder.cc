/*
 * Recognizes a picture's format by its leading bytes and runs the matching decoder, which delivers
 * its pixels to a PictureSink. Some decoders are given the sink itself; the others fill a Picture
 * that decode_whole passes on. The helpers shared by the decoders are here too: failure messages,
 * the pixel limit and compositing over black.
 */
#include "indexing/picture_decoder.h"

#include <algorithm>
#include <string_view>

#include "decoders.h"

namespace indexing {

// Adds the program's name and the closing newline, so `what` should have neither.
base::Status picture_failure(const std::string& name, const std::string& what) {
  return base::Status::failure("sepindex: " + name + ": " + what + "\n");
}

base::Status bad_picture(const std::string& name, const char* format,
                         const std::string& reason) {
  // A library's words may end in a newline, or hold one: the failure is
  // one line.
  std::string said = reason;
  std::replace(said.begin(), said.end(), '\n', ' ');
  // For a reason of nothing but blanks, find_last_not_of gives npos, and npos + 1 wraps to 0: the
  // whole string is erased.
  said.erase(said.find_last_not_of(' ') + 1);
  return picture_failure(name, "bad " + std::string(format) + ": " + said);
}

base::Status built_without(const std::string& name, const char* format) {
  return picture_failure(name, "this sepindex was built without " +
                                   std::string(format) + " support");
}

base::Status not_read(const std::string& name, const std::string& what) {
  return picture_failure(name, what + ", which sepindex does not read");
}

base::Status out_of_memory(const std::string& name) {
  return base::Status::failure("sepindex: not enough memory for " + name +
                               "\n");
}

// In place, pixel i moves from 4i to 3i, never ahead of pixels still to
// be read.
void composite_over_black(const std::uint8_t* rgba, std::size_t count,
                          std::uint8_t* rgb) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* in = &rgba[4 * i];
    const std::uint8_t a = in[3];
    // The pixel's samples are all read before its first byte is written, as the two may overlap in
    // place: pixel 1 is read from bytes 4 to 7 and written to bytes 3 to 5.
    const std::uint8_t r = over_black(in[0], a), g = over_black(in[1], a),
                       b = over_black(in[2], a);
    rgb[3 * i] = r;
    rgb[3 * i + 1] = g;
    rgb[3 * i + 2] = b;
  }
}

void composite_over_black(std::vector<std::uint8_t>& rgba) {
  const std::size_t count = rgba.size() / 4;
  composite_over_black(rgba.data(), count, rgba.data());
  // Cut down only after compositing, which reads up to the last of the four-byte pixels.
  rgba.resize(3 * count);
  rgba.shrink_to_fit();
}

base::Status check_pixel_count(const std::string& name, std::uint64_t width,
                               std::uint64_t height) {
  // Dividing the limit avoids a product that could overflow. Were the limit 100, a width of 30
  // would allow a height of 100 / 30 = 3 and refuse 4. A width of 0 passes, and is kept out of the
  // division.
  if (width != 0 && height > kMaxPixels / width) {
    return picture_failure(
        name, std::to_string(width) + " x " + std::to_string(height) +
                  " pixels, more than sepindex takes (at most " +
                  std::to_string(kMaxPixels) + ")");
  }
  return base::Status::ok();
}

namespace {

// Whether `bytes` holds `text` at `at`.
bool holds(std::span<const std::uint8_t> bytes, std::size_t at,
           std::string_view text) {
  return bytes.size() >= at + text.size() &&
         std::equal(text.begin(), text.end(), bytes.begin() + at,
                    [](char c, std::uint8_t b) {
                      // char may be signed, and a byte such as 0x89 would then be negative and
                      // match nothing without the cast.
                      return static_cast<std::uint8_t>(c) == b;
                    });
}

// An ISO base media file whose brands name HEIF still pictures (HEIC,
// AVIF or another codec's): its first box an "ftyp" whose major or any
// compatible brand is one of them.
bool is_heif(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  // The box's size comes first, in four bytes, so its type is at 4. The 16 bytes cover size, type,
  // major brand and minor version.
  if (!holds(bytes, 4, "ftyp"sv) || bytes.size() < 16) return false;
  const std::size_t box =
      std::size_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  // The size is the file's own claim, so it is held to the bytes at hand. One under 12 has no room
  // for a major brand, and the answer is false.
  const std::size_t end = std::min(box, bytes.size());
  static constexpr std::string_view kBrands[] = {
      "heic"sv, "heix"sv, "heim"sv, "heis"sv, "hevc"sv,
      "hevx"sv, "mif1"sv, "msf1"sv, "avif"sv, "avis"sv};
  // The major brand at 8, the minor version at 12, compatible brands on.
  for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
    for (const std::string_view brand : kBrands) {
      if (holds(bytes, at, brand)) return true;
    }
  }
  return false;
}

using WholeDecoder = base::Status (*)(std::span<const std::uint8_t>,
                                      const std::string&, Picture&);

// A decoder that makes its picture whole, handing it to `sink`.
base::Status decode_whole(WholeDecoder decode,
                          std::span<const std::uint8_t> bytes,
                          const std::string& name, PictureSink& sink) {
  Picture picture;
  if (base::Status s = decode(bytes, name, picture); !s.is_ok()) return s;
  // The size is known only once the picture is decoded, so a scaled size over the limit is refused
  // after that work. Orientation 1 means that the sink does not turn it.
  if (base::Status s = sink.start(picture.width, picture.height, 1);
      !s.is_ok()) {
    return s;
  }
  sink.take_whole(std::move(picture));
  return base::Status::ok();
}

base::Status decode_into(std::span<const std::uint8_t> bytes,
                         const std::string& name, PictureSink& sink) {
  using namespace std::string_view_literals;
  // The first signature to match decides, and a failure of its decoder is final: no other is
  // tried.
  if (holds(bytes, 0, "\x89PNG\r\n\x1A\n"sv)) {
    return decode_png(bytes, name, sink);
  }
  if (holds(bytes, 0, "\xFF\xD8\xFF"sv)) {
    return decode_jpeg(bytes, name, sink);
  }
  if (holds(bytes, 0, "GIF87a"sv) || holds(bytes, 0, "GIF89a"sv)) {
    return decode_whole(decode_gif, bytes, name, sink);
  }
  // Bytes 4 to 7 hold the RIFF chunk's size, which varies, so they are not compared.
  if (holds(bytes, 0, "RIFF"sv) && holds(bytes, 8, "WEBP"sv)) {
    return decode_webp(bytes, name, sink);
  }
  // The sv suffix keeps the zero bytes as part of the signature, where a plain C string would end
  // at the first. '*' is 42, for classic TIFF, and '+' is 43, for BigTIFF.
  if (holds(bytes, 0, "II*\0"sv) || holds(bytes, 0, "MM\0*"sv) ||
      holds(bytes, 0, "II+\0"sv) || holds(bytes, 0, "MM\0+"sv)) {
    return decode_whole(decode_tiff, bytes, name, sink);
  }
  if (is_heif(bytes)) return decode_whole(decode_heif, bytes, name, sink);
  // A bare codestream, or the container's signature box.
  if (holds(bytes, 0, "\xFF\x0A"sv) ||
      holds(bytes, 0, "\0\0\0\x0CJXL \r\n\x87\n"sv)) {
    return decode_whole(decode_jxl, bytes, name, sink);
  }
  if (holds(bytes, 0, "BM"sv)) {
    return decode_whole(decode_bmp, bytes, name, sink);
  }
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' &&
      bytes[1] <= '6') {
    return decode_whole(decode_pnm, bytes, name, sink);
  }
  return picture_failure(name,
                         "not a PNG, JPEG, GIF, WebP, TIFF, HEIC, AVIF, "
                         "JPEG XL, BMP or PNM picture");
}

}  // namespace

base::Status decode_picture(std::span<const std::uint8_t> bytes,
                            const std::string& name, std::size_t scale_width,
                            Picture& picture) {
  PictureSink sink(scale_width, name);
  if (base::Status s = decode_into(bytes, name, sink); !s.is_ok()) return s;
  // Reached only on success, so a failure leaves the caller's picture untouched.
  picture = sink.finish();
  return base::Status::ok();
}

}  // namespace indexing

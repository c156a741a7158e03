#include "readers/picture_decoder.h"

#include <algorithm>
#include <string_view>

#include "base/picture_format.h"
#include "decoders.h"

namespace indexing {

base::Status picture_failure(const std::string& name, const std::string& what) {
  return base::Status::failure("sepindex: " + name + ": " + what + "\n");
}

base::Status bad_picture(const std::string& name, const char* format,
                         const std::string& reason) {
  // A library's words may end in a newline, or hold one: the failure is
  // one line.
  std::string said = reason;
  std::replace(said.begin(), said.end(), '\n', ' ');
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
  rgba.resize(3 * count);
  rgba.shrink_to_fit();
}

base::Status check_pixel_count(const std::string& name, std::uint64_t width,
                               std::uint64_t height) {
  if (width != 0 && height > kMaxPixels / width) {
    return picture_failure(
        name, std::to_string(width) + " x " + std::to_string(height) +
                  " pixels, more than sepindex takes (at most " +
                  std::to_string(kMaxPixels) + ")");
  }
  return base::Status::ok();
}

namespace {

using WholeDecoder = base::Status (*)(std::span<const std::uint8_t>,
                                      const std::string&, Picture&);

// A decoder that makes its picture whole, handing it to `sink`.
base::Status decode_whole(WholeDecoder decode,
                          std::span<const std::uint8_t> bytes,
                          const std::string& name, PictureSink& sink) {
  Picture picture;
  if (base::Status s = decode(bytes, name, picture); !s.is_ok()) return s;
  if (base::Status s = sink.start(picture.width, picture.height, 1);
      !s.is_ok()) {
    return s;
  }
  sink.take_whole(std::move(picture));
  return base::Status::ok();
}

base::Status decode_into(std::span<const std::uint8_t> bytes,
                         const std::string& name, PictureSink& sink) {
  const auto kind = base::picture_format(std::string_view(
      reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (kind) switch (kind->format) {
      case base::PictureFormat::png:
        return decode_png(bytes, name, sink);
      case base::PictureFormat::jpeg:
        return decode_jpeg(bytes, name, sink);
      case base::PictureFormat::gif:
        return decode_whole(decode_gif, bytes, name, sink);
      case base::PictureFormat::webp:
        return decode_webp(bytes, name, sink);
      case base::PictureFormat::tiff:
        return decode_whole(decode_tiff, bytes, name, sink);
      case base::PictureFormat::heif:
        return decode_whole(decode_heif, bytes, name, sink);
      case base::PictureFormat::jxl:
        return decode_whole(decode_jxl, bytes, name, sink);
      case base::PictureFormat::bmp:
        return decode_whole(decode_bmp, bytes, name, sink);
      case base::PictureFormat::pnm:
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
  picture = sink.finish();
  return base::Status::ok();
}

}  // namespace indexing

#include "readers/picture_decoder.h"

#include <string_view>

#include "base/picture_format.h"
#include "decoders.h"

namespace indexing {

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

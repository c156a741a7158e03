/*
 * Tells a picture's format from its bytes and runs the decoder for it, the result passing through
 * a PictureSink. The PNG, JPEG and WebP decoders get the sink itself; the others fill a Picture
 * that decode_whole hands over afterwards. decode_picture gives the sink the caller's row stream
 * before decoding starts and takes the finished picture from it only on success, so a failure
 * leaves the caller's picture as it was.
 */
#include "readers/picture_decoder.h"

#include <string>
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
  // Local, so a decoder that fails halfway has handed the sink nothing.
  Picture picture;
  if (base::Status s = decode(bytes, name, picture); !s.is_ok()) return s;
  // The size is known only once the decoder has run, so the sink is started here, before it takes
  // the pixels.
  if (base::Status s = sink.start(picture.width, picture.height, 1);
      !s.is_ok()) {
    return s;
  }
  sink.take_whole(std::move(picture));
  return base::Status::ok();
}

// The name a build without the library of `kind`'s format gives it, where
// HEIF's major brand tells AVIF from HEIC.
std::string unbuilt_name(const base::PictureKind& kind,
                         std::span<const std::uint8_t> bytes) {
  if (kind.format != base::PictureFormat::heif) return std::string(kind.name);
  return avif_brand(bytes) ? "AVIF" : "HEIC";
}

// A decoder of a library's format is called only where the build has the
// library (and only there defined); elsewhere its format is refused here.
base::Status decode_into(std::span<const std::uint8_t> bytes,
                         const std::string& name, PictureSink& sink) {
  const auto kind = base::picture_format(std::string_view(
      reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!kind) {
    return picture_failure(name,
                           "not a PNG, JPEG, GIF, WebP, TIFF, HEIC, AVIF, "
                           "JPEG XL, BMP or PNM picture");
  }
  switch (kind->format) {
    case base::PictureFormat::png:
      // Outside a template the discarded branch is still checked, so the decoder must be declared,
      // but it needs no definition. The break then leads to the refusal after the switch.
      if constexpr (SEP_HAVE_PNG) return decode_png(bytes, name, sink);
      break;
    case base::PictureFormat::jpeg:
      if constexpr (SEP_HAVE_JPEG) return decode_jpeg(bytes, name, sink);
      break;
    case base::PictureFormat::gif:
      if constexpr (SEP_HAVE_GIF) {
        return decode_whole(decode_gif, bytes, name, sink);
      }
      break;
    case base::PictureFormat::webp:
      if constexpr (SEP_HAVE_WEBP) return decode_webp(bytes, name, sink);
      break;
    case base::PictureFormat::tiff:
      if constexpr (SEP_HAVE_TIFF) {
        return decode_whole(decode_tiff, bytes, name, sink);
      }
      break;
    case base::PictureFormat::heif:
      if constexpr (SEP_HAVE_HEIF) {
        return decode_whole(decode_heif, bytes, name, sink);
      }
      break;
    case base::PictureFormat::jxl:
      if constexpr (SEP_HAVE_JXL) {
        return decode_whole(decode_jxl, bytes, name, sink);
      }
      break;
    case base::PictureFormat::bmp:
      return decode_whole(decode_bmp, bytes, name, sink);
    case base::PictureFormat::pnm:
      return decode_whole(decode_pnm, bytes, name, sink);
  }
  // Reached through the breaks; BMP and PNM need no library and return above. The temporary string
  // lasts until the full expression ends, so its pointer stays valid during the call.
  return built_without(name, unbuilt_name(*kind, bytes).c_str());
}

}  // namespace

base::Status decode_picture(std::span<const std::uint8_t> bytes,
                            const std::string& name, const ScaleTarget& scale,
                            Picture& picture, RowStream* rows) {
  PictureSink sink(scale, name);
  sink.stream_rows(rows);
  if (base::Status s = decode_into(bytes, name, sink); !s.is_ok()) return s;
  picture = sink.finish();
  return base::Status::ok();
}

}  // namespace indexing

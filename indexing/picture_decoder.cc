#include "indexing/picture_decoder.h"

#include <algorithm>
#include <array>

#include "indexing/decoders.h"

namespace indexing {

base::Status picture_failure(const std::string& name, const std::string& what) {
  return base::Status::failure("sepindex: " + name + ": " + what + "\n");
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

base::Status decode_picture(std::span<const std::uint8_t> bytes,
                            const std::string& name, Picture& picture) {
  static constexpr std::array<std::uint8_t, 8> kPngSignature = {
      0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= kPngSignature.size() &&
      std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
    return decode_png(bytes, name, picture);
  }
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' &&
      bytes[1] <= '6') {
    return decode_pnm(bytes, name, picture);
  }
  return picture_failure(name, "not a PNG or PNM picture");
}

}  // namespace indexing

// The format decoders behind decode_picture, and the failures they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"
#include "indexing/picture.h"

namespace indexing {

base::Status decode_pnm(std::span<const std::uint8_t> bytes,
                        const std::string& name, Picture& picture);
// Fails for every input in a build without libpng.
base::Status decode_png(std::span<const std::uint8_t> bytes,
                        const std::string& name, Picture& picture);

// "sepindex: NAME: WHAT".
base::Status picture_failure(const std::string& name, const std::string& what);

// Refuses a picture of more than kMaxPixels pixels.
base::Status check_pixel_count(const std::string& name, std::uint64_t width,
                               std::uint64_t height);

}  // namespace indexing

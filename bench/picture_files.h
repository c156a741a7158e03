// The pictures the quality benchmarks compare, read as sepindex reads them:
// any picture sepindex takes, as RGB, or sepindex's FRACTAL.DAT with the
// palette its indices name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "picture/picture.h"

namespace bench {

// The picture in `name`, indexed ones expanded to RGB.
base::Status read_rgb(const std::string& name, indexing::Picture& picture);

// Three bytes a pixel of `indices` looked up in the palette `gpl`.
base::Status read_indexed(const std::string& indices, const std::string& gpl,
                          std::vector<std::uint8_t>& rgb);

}  // namespace bench

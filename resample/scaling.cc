#include "resample/scaling.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "resample/picture_sink.h"

namespace indexing {

std::size_t scaled_height(std::size_t from_width, std::size_t from_height,
                          std::size_t width) {
  assert(from_width > 0 && width > 0);
  // Rounded half up, in whole numbers: height * width / from_width.
  const std::uint64_t twice = 2 * std::uint64_t{from_height} * width;
  return std::max<std::size_t>(
      1, static_cast<std::size_t>((twice + from_width) /
                                  (2 * std::uint64_t{from_width})));
}

base::Status scale_to_width(Picture& picture, std::size_t width,
                            const std::string& name) {
  assert(picture.width > 0 && picture.height > 0 && width > 0);
  PictureSink sink(width, name);
  if (base::Status s = sink.start(picture.width, picture.height, 1);
      !s.is_ok()) {
    return s;
  }
  sink.take_whole(std::move(picture));
  picture = sink.finish();
  return base::Status::ok();
}

}  // namespace indexing

#include "resample/scaling.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "resample/picture_sink.h"

namespace indexing {

namespace {

// `length` * `to` / `from`, rounded half up, in whole numbers, and at
// least 1.
std::uint64_t scaled_length(std::size_t length, std::size_t to,
                            std::size_t from) {
  assert(from > 0 && to > 0);
  const std::uint64_t twice = 2 * std::uint64_t{length} * to;
  return std::max<std::uint64_t>(1, (twice + from) / (2 * std::uint64_t{from}));
}

}  // namespace

Framing frame(std::size_t from_width, std::size_t from_height,
              const ScaleTarget& target) {
  assert(from_width > 0 && from_height > 0 && target.width > 0);
  Framing f;
  // A picture at least as wide for its height as the box meets the box's
  // width when it fits inside, its height when it covers.
  const bool wider = std::uint64_t{from_width} * target.height >=
                     std::uint64_t{from_height} * target.width;
  if (target.height == 0 || wider != target.cover) {
    f.width = target.width;
    f.height = scaled_length(from_height, target.width, from_width);
  } else {
    f.width = scaled_length(from_width, target.height, from_height);
    f.height = target.height;
  }
  const bool crops = target.height != 0 && target.cover;
  f.kept_width = crops ? target.width : static_cast<std::size_t>(f.width);
  f.kept_height = crops ? target.height : static_cast<std::size_t>(f.height);
  f.left = static_cast<std::size_t>((f.width - f.kept_width) / 2);
  f.top = static_cast<std::size_t>((f.height - f.kept_height) / 2);
  return f;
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

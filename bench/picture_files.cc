/*
 * Both functions load a whole file into memory and turn it into RGB bytes, by decoding it or by
 * palette lookup, and hand the first failing step's status back to the caller.
 */
#include "picture_files.h"

#include "indexing/input.h"
#include "mapping/palette.h"
#include "readers/picture_decoder.h"

namespace bench {

base::Status read_rgb(const std::string& name, indexing::Picture& picture) {
  std::vector<std::uint8_t> bytes;
  if (base::Status s = indexing::read_input(name, name, bytes); !s.is_ok()) {
    return s;
  }
  if (base::Status s = indexing::decode_picture(bytes, name, 0, picture);
      !s.is_ok()) {
    return s;
  }
  // The benchmarks compare rgb three bytes a pixel, so a picture decoded to indices can't be
  // returned as it is.
  if (picture.indexed()) indexing::expand_to_rgb(picture);
  return base::Status::ok();
}

base::Status read_indexed(const std::string& indices, const std::string& gpl,
                          std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> bytes;
  if (base::Status s = indexing::read_input(indices, indices, bytes);
      !s.is_ok()) {
    return s;
  }
  mapping::Palette read;
  if (base::Status s = mapping::read_palette(gpl, read); !s.is_ok()) {
    return s;
  }
  const std::vector<mapping::Rgb>& palette = read.colors;
  for (const std::uint8_t i : bytes) {
    // Vector indexing checks no bounds, so this must precede the lookup: with 8 colors, 7 passes
    // and 8 fails.
    if (i >= palette.size()) {
      return base::Status::failure(indices + ": an index past the palette " +
                                   gpl + "\n");
    }
    // Appends without clearing, so rgb should arrive empty; after a bad index it keeps the pixels
    // before it.
    rgb.insert(rgb.end(), {palette[i].r, palette[i].g, palette[i].b});
  }
  return base::Status::ok();
}

}  // namespace bench

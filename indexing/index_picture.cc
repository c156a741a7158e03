#include "indexing/index_picture.h"

#include <cstdint>
#include <filesystem>
#include <new>
#include <vector>

#include "base/converter_inputs.h"
#include "base/input_file.h"
#include "base/replaced_files.h"
#include "dither/diffusion.h"
#include "dither/refinement.h"
#include "gimp_palette.h"
#include "indexing/input.h"
#include "picture/failure.h"
#include "picture/picture.h"
#include "quantize/quantizer.h"
#include "readers/picture_decoder.h"

namespace indexing {

namespace {

// Scaled, when `scale_width` is not 0, as it is decoded.
base::Status read_picture(const std::string& image, const std::string& label,
                          std::size_t scale_width, Picture& picture) {
  std::vector<std::uint8_t> bytes;
  if (base::Status s = read_input(image, label, bytes); !s.is_ok()) return s;
  return decode_picture(bytes, label, scale_width, picture);
}

IndexedColors choose_colors(Picture& picture, const IndexSettings& settings) {
  if (settings.diffuse) {
    IndexedColors colors = diffuse_onto_planes(picture);
    refine_by_swaps(picture, colors, settings.refinement_passes);
    return colors;
  }
  const std::size_t max_colors = settings.max_colors;
  if (picture.indexed() && picture.palette.size() <= max_colors) {
    return {std::move(picture.palette), std::move(picture.indices)};
  }
  if (picture.indexed()) expand_to_rgb(picture);
  return index_colors(picture.rgb, max_colors);
}

// Both files replaced together or not at all (base/replaced_files.h).
base::Status write_index_files(const std::string& dir,
                               const IndexedColors& colors) {
  const std::string palette = gimp_palette(colors.palette);
  const auto in_dir = [&](const char* file) {
    return (std::filesystem::path(dir) / file).string();
  };
  const base::NewFile files[] = {
      {in_dir(base::kPictureFile), colors.indices},
      {in_dir("FRACTAL.gpl"),
       std::span(reinterpret_cast<const std::uint8_t*>(palette.data()),
                 palette.size())},
  };
  return base::replace_together("sepindex", files);
}

base::Status index_in_memory(const IndexSettings& settings,
                             const std::string& label, IndexSummary& summary) {
  Picture picture;
  if (base::Status s =
          read_picture(settings.image, label, settings.scale_width, picture);
      !s.is_ok()) {
    return s;
  }
  std::vector<std::string> warnings = std::move(picture.warnings);
  if (settings.width != 0) {
    if (base::Status s = fit_width(picture, settings.width, label);
        !s.is_ok()) {
      return s;
    }
  }
  const IndexedColors colors = choose_colors(picture, settings);
  if (base::Status s = write_index_files(settings.dir, colors); !s.is_ok()) {
    return s;
  }
  summary = {picture.width, picture.height, colors.palette.size(),
             std::move(warnings)};
  return base::Status::ok();
}

}  // namespace

base::Status index_picture(const IndexSettings& settings,
                           IndexSummary& summary) {
  const std::string label = base::input_label(settings.image);
  // A picture within the limits may still be more than this machine can
  // hold: a failure like any other, not a crash.
  try {
    return index_in_memory(settings, label, summary);
  } catch (const std::bad_alloc&) {
    return out_of_memory(label);
  }
}

}  // namespace indexing

/*
 * Computes the plain and dithered colormaps from one palette and hands both to a single replace
 * call, so the two files on disk belong together.
 */
#include "mapping/colormap_files.h"

#include <filesystem>

#include "base/converter_inputs.h"
#include "base/replaced_files.h"
#include "mapping/nearest.h"

namespace mapping {

base::Status write_colormaps(const std::string& dir,
                             const std::vector<Rgb>& colors,
                             const Device* device) {
  // Without a device the maps are computed for the ideal plane colors.
  const Colormaps maps =
      device ? device_colormaps(colors, *device)
             : Colormaps{plain_colormap(colors), dithered_colormap(colors)};
  const auto& plain = maps.plain;
  const auto& dithered = maps.dithered;
  const auto in_dir = [&](const char* file) {
    return (std::filesystem::path(dir) / file).string();
  };
  const base::NewFile files[] = {
      {in_dir(base::kDitheredColormapFile), dithered},
      {in_dir(base::kPlainColormapFile), plain},
  };
  // One call takes both files; two separate calls could leave a mismatched pair.
  return base::replace_together("sepmap", files);
}

}  // namespace mapping

#include "mapping/colormap_files.h"

#include <filesystem>

#include "base/converter_inputs.h"
#include "base/replaced_files.h"
#include "mapping/nearest.h"

namespace mapping {

base::Status write_colormaps(const std::string& dir,
                             const std::vector<Rgb>& colors,
                             const Device* device) {
  const auto plain =
      device ? plain_colormap(colors, *device) : plain_colormap(colors);
  const auto dithered =
      device ? dithered_colormap(colors, *device) : dithered_colormap(colors);
  const auto in_dir = [&](const char* file) {
    return (std::filesystem::path(dir) / file).string();
  };
  const base::NewFile files[] = {
      {in_dir(base::kDitheredColormapFile), dithered},
      {in_dir(base::kPlainColormapFile), plain},
  };
  return base::replace_together("sepmap", files);
}

}  // namespace mapping

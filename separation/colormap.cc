#include "separation/colormap.h"

namespace sep {

ColormapLoad load_colormap(File& file, Colormap& colormap) {
  bool ok;
  const std::size_t bytes = file.read_full(colormap.bytes(), ok);
  return {!ok, bytes / colormap.record_size()};
}

}  // namespace sep

#include "separation/colormap.h"

#include "base/file.h"

namespace separation {

ColormapLoad load_colormap(base::File& file, Colormap& colormap) {
  bool ok;
  const std::size_t bytes = file.read_full(colormap.bytes(), ok);
  return {!ok, bytes / colormap.record_size()};
}

}  // namespace separation

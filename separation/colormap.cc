/*
 * One read fills the table; the division rounds down, so 301 bytes of a dithered colormap count as
 * 150 records.
 */
#include "separation/colormap.h"

#include "base/file.h"

namespace separation {

ColormapLoad load_colormap(base::File& file, Colormap& colormap) {
  std::size_t bytes;
  const bool failed = !file.read_full(colormap.bytes(), bytes).is_ok();
  return {failed, bytes / colormap.record_size()};
}

}  // namespace separation

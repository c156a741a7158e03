// Which of the two converters a build is. The variant is fixed when a
// program is built, never chosen at run time: it sets the default mapfile
// name, the colormap's record size and how a pixel's code is looked up.
#pragma once

namespace separation {

// plain: sepplain, one code per index. dithered: sepdither, two codes per
// index, alternating in a checkerboard.
enum class Variant { plain, dithered };

}  // namespace separation

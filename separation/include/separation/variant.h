// Which of the two converters a run is. Each converter's entry fixes its
// variant when it is built (only the test tool kernel_run takes it from its
// command line): it sets the default mapfile name, the colormap's record
// size and how a pixel's code is looked up.
#pragma once

namespace separation {

// plain: sepplain, one code per index. dithered: sepdither, two codes per
// index, alternating in a checkerboard.
enum class Variant { plain, dithered };

}  // namespace separation

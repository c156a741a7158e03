// sepmap: makes the COLORMAP of sepplain and the BIGCOLOR of sepdither from
// a palette, choosing plane colors by perceptual nearness.
#pragma once

namespace sepmap {

// The whole program: command line, palette, colormaps, message, status
// (0 done, 1 a file failed, 2 a usage error).
int sepmap_main(int argc, char** argv);

}  // namespace sepmap

// sepmap: makes the COLORMAP of sepplain and the BIGCOLOR of sepdither from
// a palette, choosing plane colors by perceptual nearness. Its options, in
// POSIX getopt's way; status 0 done, 1 a file failed, 2 a usage error.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/standard_descriptors.h"
#include "mapping/colormap_files.h"
#include "mapping/palette.h"

namespace {

constexpr const char* kUsage = "usage: sepmap [-d DIR] PALETTE\n";

// A palette of 1 to 255 colors leaves the indices after its last at code 0.
std::string short_palette_warning(const std::string& palette,
                                  std::size_t count) {
  const std::string n = std::to_string(count);
  return "sepmap: warning: " + palette + " has only " + n +
         (count == 1 ? " color; " : " colors; ") +
         (count == 255 ? "index 255 gets" : "indices " + n + " to 255 get") +
         " code 0\n";
}

base::Status make_colormaps(const std::string& palette,
                            const std::string& dir) {
  std::vector<mapping::Rgb> colors;
  if (base::Status s = mapping::read_palette(palette, colors); !s.is_ok()) {
    return s;
  }
  if (colors.size() < mapping::kMaxColors) {
    std::fputs(short_palette_warning(palette, colors.size()).c_str(), stderr);
  }
  return mapping::write_colormaps(dir, colors);
}

}  // namespace

int main(int argc, char** argv) {
  if (!base::hold_standard_descriptors()) return 1;
  std::string dir = ".";
  int option;
  while ((option = ::getopt(argc, argv, "+hd:")) != -1) {
    switch (option) {
      case 'h':
        return base::help(kUsage);
      case 'd':
        dir = optarg;
        break;
      default:  // getopt has said what was wrong
        return base::usage_error(kUsage);
    }
  }
  if (argc - optind != 1) {
    std::fputs(argc == optind ? "sepmap: no palette given\n"
                              : "sepmap: more than one palette given\n",
               stderr);
    return base::usage_error(kUsage);
  }
  return base::exit_status(make_colormaps(argv[optind], dir));
}

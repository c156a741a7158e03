// The converters' program: the command line, then the run, every failure
// ending as one line and status 1, running out of memory included.
#include <cstdio>

#include "base/exit.h"
#include "separation/separation.h"

namespace separation {

int converter_main(Variant variant, Kernel kernel, int argc, char** argv) {
  return base::exit_status_within_memory(
      [&] {
        RunSettings settings = default_settings(variant);
        const std::vector<std::string> notes =
            parse_command_line(arguments(argc, argv), settings);
        return base::exit_status(
            run_separation(settings, notes, variant, kernel, stdout, stderr));
      },
      // Memory can run out before the command line has named the picture.
      [] {
        std::fputs("Can't split the picture: not enough memory\n", stderr);
      });
}

}  // namespace separation

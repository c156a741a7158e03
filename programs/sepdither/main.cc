// sepdither: splits an indexed picture into RED, GREEN and BLUE planes, two
// color codes per index alternating in a checkerboard. Its switches are the
// core's (parse_command_line), which sepplain shares.
#include <cstdio>

#include "base/exit.h"
#include "base/standard_descriptors.h"
#include "separation/separation.h"

int main(int argc, char** argv) {
  if (!base::hold_standard_descriptors()) return 1;
  using namespace separation;
  RunSettings settings = default_settings(Variant::dithered);
  write_notes(parse_command_line(arguments(argc, argv), settings), stdout);
  return base::exit_status(
      run_separation(settings, Variant::dithered, best_kernel(), stderr));
}

// sepplain: splits an indexed picture into RED, GREEN and BLUE planes, one
// color code per index. Its switches are the core's (parse_command_line),
// which sepdither shares.
#include <cstdio>

#include "base/exit.h"
#include "base/standard_descriptors.h"
#include "separation/separation.h"

int main(int argc, char** argv) {
  if (!base::hold_standard_descriptors()) return 1;
  using namespace separation;
  RunSettings settings = default_settings(Variant::plain);
  write_notes(parse_command_line(arguments(argc, argv), settings), stdout);
  return base::exit_status(
      run_separation(settings, Variant::plain, best_kernel(), stderr));
}

// sepplain: splits an indexed picture into RED, GREEN and BLUE planes, one
// color code per index. Its switches are the core's (parse_command_line),
// which sepdither shares.
#include "base/program_start.h"
#include "separation/separation.h"

int main(int argc, char** argv) {
  if (!base::start_program()) return 1;
  using namespace separation;
  return converter_main(Variant::plain, best_kernel(), argc, argv);
}

// The entry point both programs share: the only place that prints a failure
// and turns the outcome into the exit status.
#include <cstdio>

#include "separation/separation.h"

namespace sep {

RunSettings default_settings(Variant variant) {
  return {variant == Variant::plain ? "COLORMAP" : "BIGCOLOR", "FRACTAL.DAT"};
}

int separation_main(int argc, char** argv, Variant variant) {
  RunSettings settings = default_settings(variant);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0),
                                                argv + argc);
  for (const std::string& note : parse_command_line(arguments, settings)) {
    std::fputs(note.c_str(), stdout);
  }
  // Notes come before anything the run writes, even when both streams
  // reach the same file.
  std::fflush(stdout);
  const Status status = run_separation(settings, variant, stderr);
  if (status.is_ok()) return 0;
  std::fputs(status.line().c_str(), stderr);
  return 1;
}

}  // namespace sep

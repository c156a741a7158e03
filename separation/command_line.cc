// The command line: "-cNAME" names the mapfile, "-pNAME" the picture, and
// nothing can stop a run. The name is the rest of the same argument, never
// the next one, and the last switch of a kind wins.
#include <string>

#include "separation/separation.h"

namespace separation {

std::vector<std::string_view> arguments(int argc, char** argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

std::vector<std::string> parse_command_line(
    std::span<const std::string_view> arguments, RunSettings& settings) {
  std::vector<std::string> notes;
  for (const std::string_view argument : arguments) {
    if (!argument.starts_with('-')) {
      notes.push_back("Bad argument " + std::string(argument) + "\n");
    } else if (argument.starts_with("-c")) {
      settings.mapfile = argument.substr(2);
    } else if (argument.starts_with("-p")) {
      settings.picture = argument.substr(2);
    } else {
      notes.push_back("Unknown switch " + std::string(argument) + " ignored\n");
    }
  }
  return notes;
}

// A note that cannot be written is lost rather than a reason to stop: the
// command line never stops a run.
void write_notes(const std::vector<std::string>& notes, std::FILE* out) {
  for (const std::string& note : notes) std::fputs(note.c_str(), out);
  static_cast<void>(std::fflush(out));
}

}  // namespace separation

// The command line: "-cNAME" names the mapfile, "-pNAME" the picture, and
// nothing can stop a run. The name is the rest of the same argument, never
// the next one, and the last switch of a kind wins.
#include <string>

#include "separation/separation.h"

namespace sep {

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

}  // namespace sep

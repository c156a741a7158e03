// The command line of a companion program (sepview, sepmap, sepindex), read
// by the conventions of GNU tools: options before, between and after the
// operands, "-w5" and "-w 5" alike, "--" ending the options; -h and --help
// for the help, --version for the version. Every complaint is one line on
// standard error that begins with the program's short name, whatever path
// started it, followed by the usage, and ends the program with status 2.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace base {

struct Program {
  const char* name;   // the short name its messages begin with: "sepview"
  const char* usage;  // its usage, ending in a newline
  // What it does, then a line for each of its options: what it does and
  // its default; each line ends in a newline. Only parse_options uses it.
  const char* help = "";
};

// Takes one of the program's own options: its letter and its argument (null
// for a letter that takes none). Gives nothing when it accepts the option,
// or what is wrong with it, such as "invalid width: 0".
using TakeOption = std::function<std::optional<std::string>(
    char letter, const char* argument)>;

struct ParsedOptions {
  // Set when the program is to end at once with this status, the usage,
  // the version or a complaint having been written.
  std::optional<int> exit_status;
  // The arguments after the options, when the program goes on.
  std::vector<std::string> operands;
};

// Reads argv by the conventions above; `letters` are the program's own
// options in getopt's form ("w:d:o:"), each given to `take` in order. The
// operands keep their order. --help writes the usage, the help, the lines
// of -h and --version and where the manual page is, on standard output.
ParsedOptions parse_options(const Program& program, const char* letters,
                            int argc, char** argv, const TakeOption& take);

// Writes "NAME: complaint" and the usage on standard error and gives 2: for
// a complaint found after the options, such as a missing operand.
int usage_error(const Program& program, const std::string& complaint);

}  // namespace base

#include "base/options.h"

#include <getopt.h>

#include <cstdio>
#include <utility>

#include "base/file.h"

namespace base {

namespace {

// What getopt_long gives for --version: no letter, so -V stays free.
constexpr int kVersion = 256;

// What getopt_long gives for an operand when the letters begin with "-".
constexpr int kOperand = 1;

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The text asked for, on standard output; 1, and a line that says so, when
// it could not be written.
int answer(const Program& program, const std::string& text) {
  std::fputs(text.c_str(), stdout);
  const CallResult written = flush_stream(stdout);
  if (written.is_ok()) return 0;
  std::fprintf(stderr, "%s: can't write standard output: %s\n", program.name,
               written.reason().c_str());
  return 1;
}

// The whole text of --help.
std::string help_text(const Program& program) {
  return std::string(program.usage) + program.help +
         "  -h, --help     print this help and exit\n"
         "      --version  print the version and exit\n"
         "See " +
         program.name + "(1) for the whole manual.\n";
}

// getopt's own complaints, in its words but not through it: getopt would
// name the program by argv[0], the whole path it was started by. `result`
// is what getopt_long gave, `option` its optopt, `word` the argument it
// stopped at.
std::string complaint_about(int result, int option, const char* word) {
  if (result == ':') {
    return "option requires an argument -- '" + std::string(1, option) + "'";
  }
  // The two long options are the only ones that can be given a value they
  // do not take ("--help=x"): -h itself is always accepted.
  if (option == 'h') return "option '--help' doesn't allow an argument";
  if (option == kVersion) return "option '--version' doesn't allow an argument";
  if (option == 0) return "unrecognized option '" + std::string(word) + "'";
  return "invalid option -- '" + std::string(1, option) + "'";
}

}  // namespace

ParsedOptions parse_options(const Program& program, const char* letters,
                            int argc, char** argv, const TakeOption& take) {
  // "-": every operand is given in its place among the options, so that
  // options may follow operands whatever the environment asks of getopt
  // (POSIXLY_CORRECT); ":": a missing argument is told apart from an
  // unknown option.
  const std::string short_options = std::string("-:h") + letters;
  opterr = 0;
  std::vector<std::string> operands;
  int result;
  while ((result = ::getopt_long(argc, argv, short_options.c_str(),
                                 kLongOptions, nullptr)) != -1) {
    if (result == kOperand) {
      operands.emplace_back(optarg);
      continue;
    }
    if (result == 'h') return {answer(program, help_text(program)), {}};
    if (result == kVersion) {
      return {answer(program, std::string(program.name) +
                                  " (" SEP_PACKAGE_NAME ") " SEP_VERSION "\n"),
              {}};
    }
    if (result == '?' || result == ':') {
      return {usage_error(program,
                          complaint_about(result, optopt, argv[optind - 1])),
              {}};
    }
    if (auto wrong = take(static_cast<char>(result), optarg)) {
      return {usage_error(program, *wrong), {}};
    }
  }
  // After "--", the rest.
  operands.insert(operands.end(), argv + optind, argv + argc);
  return {std::nullopt, std::move(operands)};
}

int usage_error(const Program& program, const std::string& complaint) {
  std::fprintf(stderr, "%s: %s\n%s", program.name, complaint.c_str(),
               program.usage);
  return 2;
}

}  // namespace base

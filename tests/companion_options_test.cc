// The companions' shared command-line conventions, run on each built
// program: -h and --help, --version, options before, between and after
// the operands, "--", and getopt's complaints in the program's own voice
// (its short name, whatever path started it), each followed by the usage
// and status 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

struct Companion {
  const char* name;
  const std::string* path;
  const char* usage;
  const char* letter;   // one of its options that takes a value
  const char* value;    // a value that the option accepts
  const char* letters;  // all of its own options
};

void PrintTo(const Companion& companion, std::ostream* out) {
  *out << companion.name;
}

const Companion kCompanions[] = {
    {"sepview", &kSepview,
     "usage: sepview [-w WIDTH] [-H HEIGHT] [-d DIR] [-D DEVICE] [-o FILE]\n",
     "w", "5", "wHdDo"},
    {"sepmap", &kSepmap, "usage: sepmap [-d DIR] [-D DEVICE] PALETTE\n", "d",
     "x", "dD"},
    {"sepindex", &kSepindex,
     "usage: sepindex [-d DIR] [-e [-r PASSES] [-D DEVICE] | -n COLORS]"
     " [-s WIDTH[xHEIGHT[^]]] [-w WIDTH] IMAGE\n",
     "n", "3", "dDensw"},
};

class CompanionOptions : public ::testing::TestWithParam<Companion> {
 protected:
  RunResult run(const std::vector<std::string>& arguments) {
    return run_program(*GetParam().path, arguments, dir_.path());
  }
  TempDir dir_;
};

// The lines of a help text that begin with `start`.
std::vector<std::string> lines_starting(const std::string& text,
                                        const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(start)) lines.push_back(line);
  }
  return lines;
}

// The help: the usage, a line for each option that gives its default (or
// that it is a switch with none, -e), -h and --version, and the page.
void expect_help(const Companion& c, const std::string& out,
                 const std::string& where) {
  EXPECT_TRUE(out.starts_with(c.usage)) << where << ":\n" << out;
  for (const char letter : std::string(c.letters)) {
    const auto lines = lines_starting(out, std::string("  -") + letter + " ");
    EXPECT_EQ(lines.size(), 1u) << where << ": -" << letter << "\n" << out;
    const std::size_t at = out.find(std::string("  -") + letter + " ");
    const std::size_t next = out.find("\n  -", at + 1);
    EXPECT_NE(out.substr(at, next - at).find("default"), std::string::npos)
        << where << ": -" << letter << " says no default\n"
        << out;
  }
  EXPECT_EQ(lines_starting(out, "  -h, --help ").size(), 1u) << where;
  EXPECT_EQ(lines_starting(out, "      --version ").size(), 1u) << where;
  EXPECT_TRUE(out.ends_with("See " + std::string(c.name) +
                            "(1) for the whole manual.\n"))
      << where << ":\n"
      << out;
}

TEST_P(CompanionOptions, HelpAndVersionGoToStandardOutput) {
  const Companion& c = GetParam();
  const std::string version =
      std::string(c.name) + " (" PROJECT_NAME ") " PROJECT_VERSION "\n";
  const struct {
    std::vector<std::string> arguments;
    bool help;  // else the version
  } cases[] = {
      {{"-h"}, true},
      {{"--help"}, true},
      {{"--he"}, true},  // an unambiguous abbreviation, as getopt_long allows
      {{"--version"}, false},
      {{"--version", "--help"}, false},  // the first one answers
      {{"--help", "-q"}, true},
      {{"operand", "--help"}, true},  // after an operand too
  };
  for (const auto& k : cases) {
    const RunResult result = run(k.arguments);
    const std::string where = ::testing::PrintToString(k.arguments);
    EXPECT_EQ(result.status, 0) << where;
    if (k.help) {
      expect_help(c, result.out, where);
    } else {
      EXPECT_EQ(result.out, version) << where;
    }
    EXPECT_EQ(result.err, "") << where;
  }
}

TEST_P(CompanionOptions, ComplaintsNameTheProgramByItsShortName) {
  const Companion& c = GetParam();
  const std::string name = c.name;
  const std::string letter = c.letter;
  const struct {
    std::vector<std::string> arguments;
    std::string complaint;
  } cases[] = {
      {{"-q"}, name + ": invalid option -- 'q'\n"},
      {{"-" + letter + c.value, "-Q"}, name + ": invalid option -- 'Q'\n"},
      {{"-" + letter},
       name + ": option requires an argument -- '" + letter + "'\n"},
      {{"--quiet"}, name + ": unrecognized option '--quiet'\n"},
      {{"--help=x"}, name + ": option '--help' doesn't allow an argument\n"},
      {{"--vers=1"}, name + ": option '--version' doesn't allow an argument\n"},
  };
  for (const auto& k : cases) {
    const RunResult result = run(k.arguments);
    const std::string where = ::testing::PrintToString(k.arguments);
    EXPECT_EQ(result.status, 2) << where;
    EXPECT_EQ(result.out, "") << where;
    EXPECT_EQ(result.err, k.complaint + c.usage) << where;
  }
}

// "--" ends the options: what follows is an operand, even "--help".
TEST_P(CompanionOptions, DoubleDashEndsTheOptions) {
  const RunResult result = run({"--", "--help"});
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.status, 0);
  EXPECT_TRUE(result.err.find("--help") != std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(, CompanionOptions, ::testing::ValuesIn(kCompanions),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

// Options before, between and after the operands, as GNU tools take them,
// and "--" before an operand that starts with "-".
TEST(CompanionOperands, OptionsMayFollowOperands) {
  const Bytes pal = {'1', ' ', '2', ' ', '3', '\n',
                     '4', ' ', '5', ' ', '6', '\n'};
  const Bytes ppm = {'P', '3', ' ', '2', ' ', '1', ' ', '2', '5', '5', ' ', '1',
                     ' ', '2', ' ', '3', ' ', '4', ' ', '5', ' ', '6', '\n'};
  const struct {
    const std::string* program;
    std::vector<std::string> arguments;
    int status;
    std::string out;   // the whole of standard output
    std::string err;   // the start of standard error
    const char* made;  // a file the run makes, or null
  } cases[] = {
      {&kSepmap,
       {"pal", "-d", "out"},
       0,
       "",
       "sepmap: note: pal has 2",
       "out/COLORMAP"},
      {&kSepmap,
       {"-d", "out", "--", "-pal"},
       0,
       "",
       "sepmap: note: -pal has 2",
       "out/BIGCOLOR"},
      {&kSepindex,
       {"pic.ppm", "-d", "out", "-w", "512"},
       0,
       "width 512, height 1, 3 colors\n",
       "",
       "out/FRACTAL.DAT"},
      {&kSepindex,
       {"-n", "2", "pic.ppm", "-w512"},
       0,
       "width 512, height 1, 2 colors\n",
       "",
       "FRACTAL.gpl"},
      {&kSepindex,
       {"-w512", "--", "-pic.ppm"},
       0,
       "width 512, height 1, 3 colors\n",
       "",
       "FRACTAL.DAT"},
      {&kSepindex,
       {"--", "-pic.ppm", "-w512"},
       2,
       "",
       "sepindex: more than one picture given\n",
       nullptr},
      {&kSepview,
       {"extra", "-w0"},
       2,
       "",
       "sepview: invalid width: 0\n",
       nullptr},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    write_file(dir / "pal", pal);
    write_file(dir / "-pal", pal);
    write_file(dir / "pic.ppm", ppm);
    write_file(dir / "-pic.ppm", ppm);
    fs::create_directory(dir / "out");
    // POSIXLY_CORRECT asks getopt to stop at the first operand, which the
    // companions do not.
    for (const bool posixly_correct : {false, true}) {
      if (c.made != nullptr) fs::remove(dir / c.made);
      RunOptions options;
      if (posixly_correct) options.environment = {"POSIXLY_CORRECT=1"};
      const RunResult run =
          run_program(*c.program, c.arguments, dir.path(), options);
      const std::string where =
          fs::path(*c.program).filename().string() + " " +
          ::testing::PrintToString(c.arguments) +
          (posixly_correct ? " with POSIXLY_CORRECT" : "");
      EXPECT_EQ(run.status, c.status) << where << ": " << run.err;
      EXPECT_EQ(run.out, c.out) << where;
      EXPECT_TRUE(run.err.starts_with(c.err)) << where << ": " << run.err;
      if (c.made != nullptr) {
        EXPECT_TRUE(fs::exists(dir / c.made)) << where;
      }
    }
  }
}

}  // namespace
}  // namespace tests

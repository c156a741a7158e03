// The companions' shared command-line conventions, run on each built
// program: -h and --help, --version, and getopt's complaints in the
// program's own voice (its short name, whatever path started it), each
// followed by the usage and status 2.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace tests {
namespace {

struct Companion {
  const char* name;
  const std::string* path;
  const char* usage;
  const char* letter;  // one of its options that takes a value
  const char* value;   // a value that the option accepts
};

void PrintTo(const Companion& companion, std::ostream* out) {
  *out << companion.name;
}

const Companion kCompanions[] = {
    {"sepview", &kSepview, "usage: sepview [-w WIDTH] [-d DIR] [-o FILE]\n",
     "w", "5"},
    {"sepmap", &kSepmap, "usage: sepmap [-d DIR] PALETTE\n", "d", "x"},
    {"sepindex", &kSepindex,
     "usage: sepindex [-d DIR] [-e | -n COLORS] [-s WIDTH] [-w WIDTH] IMAGE\n", "n", "3"},
};

class CompanionOptions : public ::testing::TestWithParam<Companion> {
 protected:
  RunResult run(const std::vector<std::string>& arguments) {
    return run_program(*GetParam().path, arguments, dir_.path());
  }
  TempDir dir_;
};

TEST_P(CompanionOptions, HelpAndVersionGoToStandardOutput) {
  const Companion& c = GetParam();
  const std::string version =
      std::string(c.name) + " (" PROJECT_NAME ") " PROJECT_VERSION "\n";
  const struct {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{"-h"}, c.usage},
      {{"--help"}, c.usage},
      {{"--he"},
       c.usage},  // an unambiguous abbreviation, as getopt_long allows
      {{"--version"}, version},
      {{"--version", "--help"}, version},  // the first one answers
      {{"--help", "-q"}, c.usage},
  };
  for (const auto& k : cases) {
    const RunResult result = run(k.arguments);
    const std::string where = ::testing::PrintToString(k.arguments);
    EXPECT_EQ(result.status, 0) << where;
    EXPECT_EQ(result.out, k.out) << where;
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

}  // namespace
}  // namespace tests

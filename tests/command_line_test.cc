// The command line: which names an argument list gives and which notes.
#include <gtest/gtest.h>

#include "separation/separation.h"

namespace separation {
namespace {

// An argument list with the settings and notes it should leave. Notes are compared in full, in
// argument order and with their newlines.
struct CommandLineCase {
  std::vector<std::string_view> arguments;
  std::string mapfile;
  std::string picture;
  std::vector<std::string> notes;
};

// The letter after the dash is case-sensitive and the rest of that same argument is the name, even
// when empty: "-c" followed by "MAP" clears the mapfile and reports MAP as a bad argument.
// "-pic.dat" therefore names "ic.dat", and of two "-c" arguments the last wins.
TEST(CommandLine, GivesTheNamesAndNotes) {
  const CommandLineCase cases[] = {
      {{}, "COLORMAP", "FRACTAL.DAT", {}},
      {{"-cSUNSET", "-pMOON.DAT"}, "SUNSET", "MOON.DAT", {}},
      {{"-c", "MAP"}, "", "FRACTAL.DAT", {"Bad argument MAP\n"}},
      {{"-C"}, "COLORMAP", "FRACTAL.DAT", {"Unknown switch -C ignored\n"}},
      {{"-cA", "-cB"}, "B", "FRACTAL.DAT", {}},
      {{"-pic.dat"}, "COLORMAP", "ic.dat", {}},
      {{"-"}, "COLORMAP", "FRACTAL.DAT", {"Unknown switch - ignored\n"}},
      {{""}, "COLORMAP", "FRACTAL.DAT", {"Bad argument \n"}},
      {{"-p"}, "COLORMAP", "", {}},
      {{"-c-p", "--pX"},
       "-p",
       "FRACTAL.DAT",
       {"Unknown switch --pX ignored\n"}},
      // Names are taken as they stand, printf directives included.
      {{"-c%s %n", "%d"}, "%s %n", "FRACTAL.DAT", {"Bad argument %d\n"}},
      {{"x", "-x", "-P", "y"},
       "COLORMAP",
       "FRACTAL.DAT",
       {"Bad argument x\n", "Unknown switch -x ignored\n",
        "Unknown switch -P ignored\n", "Bad argument y\n"}},
  };
  for (const CommandLineCase& c : cases) {
    // Fresh defaults for each row, so a name that the arguments leave out must keep its default
    // and nothing carries over from the row before.
    RunSettings settings = default_settings(Variant::plain);
    const std::vector<std::string> notes =
        parse_command_line(c.arguments, settings);
    const std::string where = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(settings.mapfile, c.mapfile) << where;
    EXPECT_EQ(settings.picture, c.picture) << where;
    EXPECT_EQ(notes, c.notes) << where;
  }
}

// The table above runs with the plain defaults, so the dithered ones are checked here.
TEST(CommandLine, DefaultsDifferOnlyInTheMapfile) {
  EXPECT_EQ(default_settings(Variant::plain).mapfile, "COLORMAP");
  EXPECT_EQ(default_settings(Variant::dithered).mapfile, "BIGCOLOR");
  EXPECT_EQ(default_settings(Variant::plain).picture, "FRACTAL.DAT");
  EXPECT_EQ(default_settings(Variant::dithered).picture, "FRACTAL.DAT");
}

}  // namespace
}  // namespace separation

// The built programs, run in temporary folders: worked examples, edge cases,
// failures and their messages, and the plane files each leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "random_bytes.h"
#include "test_support.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

// Entry i holds code i % 8, so a test can choose a pixel's code directly: index 5 gives code 5,
// which sets GREEN (4) and BLUE (1) but not RED (2). The 256 entries fill a sepplain colormap
// exactly, so no message about a short one appears.
Bytes modulo_eight_colormap() {
  Bytes map(256);
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = i % 8;
  return map;
}

// GoogleTest builds a new fixture for each TEST_F, so no test sees another's files. Within one
// test the folder stays the same from run to run, and planes left by an earlier run must be
// removed or rewritten before a check for their absence or content means anything.
class Folder : public ::testing::Test {
 protected:
  // The program runs with the temporary folder as its working folder, so plain names in switches
  // and the defaults, COLORMAP and FRACTAL.DAT here, resolve to what put() wrote there.
  RunResult sepplain(const std::vector<std::string>& arguments = {},
                     const RunOptions& options = {}) {
    return run_program(kSepplain, arguments, dir_.path(), options);
  }
  // Without switches this program looks for BIGCOLOR in place of COLORMAP; the picture's default
  // name is the same.
  RunResult sepdither(const std::vector<std::string>& arguments = {},
                      const RunOptions& options = {}) {
    return run_program(kSepdither, arguments, dir_.path(), options);
  }
  void put(const std::string& name, const Bytes& bytes) {
    write_file(dir_ / name, bytes);
  }
  Bytes get(const std::string& name) { return read_file(dir_ / name); }
  // symlink_status does not follow links, so a link whose target is missing still counts as
  // existing.
  bool exists(const std::string& name) {
    return fs::exists(fs::symlink_status(dir_ / name));
  }
  // The parameters run red, green, blue, while the programs open and write RED, BLUE, GREEN.
  // EXPECT rather than ASSERT lets one failure show all three planes.
  void expect_planes(const Bytes& red, const Bytes& green, const Bytes& blue) {
    EXPECT_EQ(get("RED"), red);
    EXPECT_EQ(get("GREEN"), green);
    EXPECT_EQ(get("BLUE"), blue);
  }

  TempDir dir_;
};

// Bit 2 of a code goes to RED, 4 to GREEN and 1 to BLUE, and the first pixel lands in the highest
// bit. Of the codes 1 2 4 7 0 3 5 6, those with bit 2 are at places 2, 4, 6 and 8, so RED is
// 01010101, or 0x55.
TEST_F(Folder, PlainWorkedExample) {
  put("COLORMAP", modulo_eight_colormap());
  put("FRACTAL.DAT", {1, 2, 4, 7, 0, 3, 5, 6});
  const RunResult even = sepplain();
  EXPECT_EQ(even.status, 0);
  EXPECT_EQ(even.out, "");
  EXPECT_EQ(even.err, "");
  expect_planes({0x55}, {0x33}, {0x96});

  // A ninth pixel of code 7 starts a second byte in each plane: its bit is the highest and the
  // seven unused ones are 0, giving 0x80. The message goes to standard error, yet the status stays
  // 0.
  put("FRACTAL.DAT", {1, 2, 4, 7, 0, 3, 5, 6, 7});
  const RunResult uneven = sepplain();
  EXPECT_EQ(uneven.status, 0);
  EXPECT_EQ(uneven.out, "");
  EXPECT_EQ(uneven.err, "File did not come out even!\n");
  expect_planes({0x55, 0x80}, {0x33, 0x80}, {0x96, 0x80});
}

// A BIGCOLOR record is two bytes, so index 1 owns map[2] and map[3]. Pixels 1, 3, 5 and 7 take the
// second byte, 4, which gives GREEN 0xAA; pixels 2, 4, 6 and 8 take the first, 2, which gives RED
// 0x55.
TEST_F(Folder, DitheredWorkedExample) {
  Bytes map(512);
  map[2] = 2;
  map[3] = 4;
  put("BIGCOLOR", map);
  put("FRACTAL.DAT", Bytes(8, 1));
  const RunResult run = sepdither();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  expect_planes({0x55}, {0xAA}, {0x00});
}

// Code 7 everywhere makes the three planes equal, so one expected value serves for all. An empty
// picture is even and leaves empty planes; 15 pixels fill one byte and seven bits of the next,
// hence 0xFE.
TEST_F(Folder, PictureLengths) {
  put("COLORMAP", Bytes(256, 7));
  const struct {
    std::size_t pixels;
    Bytes plane;
    std::string err;
  } cases[] = {
      {0, {}, ""},
      {1, {0x80}, "File did not come out even!\n"},
      {8, {0xFF}, ""},
      {15, {0xFF, 0xFE}, "File did not come out even!\n"},
  };
  for (const auto& c : cases) {
    put("FRACTAL.DAT", Bytes(c.pixels, 0xFF));  // 255 is an ordinary index
    const RunResult run = sepplain();
    EXPECT_EQ(run.status, 0) << c.pixels;
    EXPECT_EQ(run.err, c.err) << c.pixels;
    expect_planes(c.plane, c.plane, c.plane);
  }
}

// The first run leaves eight bytes of 0xFF in each plane. The second has one byte to write, so any
// old bytes left behind it, or old bits kept in GREEN and BLUE, would show.
TEST_F(Folder, ASecondRunOverwritesThePlanes) {
  put("COLORMAP", Bytes(256, 7));
  put("FRACTAL.DAT", Bytes(64, 0));
  ASSERT_EQ(sepplain().status, 0);
  put("FRACTAL.DAT", Bytes(8, 0));
  put("COLORMAP", Bytes(256, 2) /* red only */);
  ASSERT_EQ(sepplain().status, 0);
  expect_planes({0xFF}, {0x00}, {0x00});
}

// The flag picks the program, the colormap's name and the record size: one byte a colour for
// sepplain, two for sepdither.
struct ShortMapCase {
  bool dithered;
  std::size_t bytes;
  std::string err;
};

// The count in the message is of whole records: 511 bytes of BIGCOLOR are 255 colours and half a
// record. A short colormap is reported but does not stop the run, and indexes it does not reach
// come out as code 0.
TEST_F(Folder, ShortAndLongColormaps) {
  const ShortMapCase cases[] = {
      {false, 0, "Could only read 0 colors from colormap\n"},
      {false, 255, "Could only read 255 colors from colormap\n"},
      {false, 600, ""},
      {true, 0, "Could only read 0 colors from colormap\n"},
      {true, 256, "Could only read 128 colors from colormap\n"},
      {true, 511, "Could only read 255 colors from colormap\n"},
      {true, 600, ""},
  };
  for (const ShortMapCase& c : cases) {
    // Every code in the table is white; the bytes after it are red and must
    // not count.
    Bytes map(c.bytes, 7);
    // The table proper ends at 256 bytes, or 512 when dithered. Should a byte from beyond it be
    // used for index 255, GREEN and BLUE would come out 0 instead of 0xFF.
    for (std::size_t i = c.dithered ? 512 : 256; i < map.size(); ++i) {
      map[i] = 2;
    }
    put(c.dithered ? "BIGCOLOR" : "COLORMAP", map);
    put("FRACTAL.DAT", Bytes(8, 255));
    const RunResult run = c.dithered ? sepdither() : sepplain();
    const std::string where = std::to_string(c.bytes);
    EXPECT_EQ(run.status, 0) << where;
    EXPECT_EQ(run.err, c.err) << where;
    // Index 255 is the last record: missing from every short file, and in a
    // 511-byte BIGCOLOR it has its phase-0 code only (pixels 2, 4, 6, 8).
    const std::uint8_t plane = c.bytes == 600   ? 0xFF
                               : c.bytes == 511 ? 0x55
                                                : 0x00;
    expect_planes({plane}, {plane}, {plane});
  }
}

// No plane may be created until both inputs are open, so a mistyped name costs no earlier output.
// The second run also fixes the order of the messages: the colormap is read and judged (100 bytes,
// 50 colours) before the picture is opened.
TEST_F(Folder, MissingFilesStopTheRunBeforeLaterOpens) {
  const RunResult no_map = sepplain();
  EXPECT_EQ(no_map.status, 1);
  EXPECT_EQ(no_map.err, "Can't open mapfile COLORMAP!\n");
  EXPECT_FALSE(exists("RED") || exists("BLUE") || exists("GREEN"));

  put("BIGCOLOR", Bytes(100, 0));
  const RunResult no_picture = sepdither({"-pNOWHERE/PIC"});
  EXPECT_EQ(no_picture.status, 1);
  EXPECT_EQ(no_picture.err,
            "Could only read 50 colors from colormap\n"
            "Can't open picture file NOWHERE/PIC!\n");
  EXPECT_FALSE(exists("RED") || exists("BLUE") || exists("GREEN"));
}

// A switch's value must be joined to it. In "-c MAP" the switch sets an empty mapfile name, which
// the error then prints as nothing before the "!", and MAP is a stray argument.
TEST_F(Folder, CommandLineNotesGoToStandardOutput) {
  put("MAP", modulo_eight_colormap());
  const RunResult split = sepplain({"-c", "MAP"});
  EXPECT_EQ(split.status, 1);
  EXPECT_EQ(split.out, "Bad argument MAP\n");
  EXPECT_EQ(split.err, "Can't open mapfile !\n");

  put("pic.dat", {1, 2, 4, 7, 0, 3, 5, 6});
  // The later -cMAP replaces -cA, whose file does not exist. The notes follow the order of the
  // arguments and do not affect the status; FRACTAL.DAT is absent too, so the planes prove that -p
  // was obeyed.
  const RunResult run =
      sepplain({"-cA", "-cMAP", "-C", "-", "", "-xpic.dat", "-ppic.dat"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Unknown switch -C ignored\n"
            "Unknown switch - ignored\n"
            "Bad argument \n"
            "Unknown switch -xpic.dat ignored\n");
  EXPECT_EQ(run.err, "");
  expect_planes({0x55}, {0x33}, {0x96});
}

// The companions' conventions are not the converters': --help, --version
// and -h are unknown switches, and the run replaces the planes all the same.
TEST_F(Folder, HelpAndVersionAreUnknownSwitchesAndTheRunGoesOn) {
  put("COLORMAP", modulo_eight_colormap());
  Bytes map(512);
  // Both codes of a record are the same, so the dither phase makes no difference and sepdither
  // must give the same planes as sepplain.
  for (std::size_t i = 0; i < 256; ++i) map[2 * i] = map[2 * i + 1] = i % 8;
  put("BIGCOLOR", map);
  put("FRACTAL.DAT", {1, 2, 4, 7, 0, 3, 5, 6});
  for (const std::string argument : {"--help", "--version", "-h", "-V"}) {
    for (const bool dithered : {false, true}) {
      const std::string where =
          argument + (dithered ? " sepdither" : " sepplain");
      // The two old bytes are neither the length nor the value of the result, so planes left alone
      // by the run cannot pass.
      put("RED", {9, 9});
      put("GREEN", {9, 9});
      put("BLUE", {9, 9});
      const RunResult run =
          dithered ? sepdither({argument}) : sepplain({argument});
      EXPECT_EQ(run.status, 0) << where;
      EXPECT_EQ(run.out, "Unknown switch " + argument + " ignored\n") << where;
      EXPECT_EQ(run.err, "") << where;
      expect_planes({0x55}, {0x33}, {0x96});
    }
  }
}

TEST_F(Folder, APictureFromAPipe) {
  put("COLORMAP", modulo_eight_colormap());
  const Bytes picture = {1, 2, 4, 7, 0, 3, 5, 6, 7};
  RunOptions options;
  // The options hold only the address of the bytes, so the picture must outlive the run.
  options.stdin_bytes = &picture;
  const RunResult run = sepplain({"-p/dev/stdin"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "File did not come out even!\n");
  expect_planes({0x55, 0x80}, {0x33, 0x80}, {0x96, 0x80});
}

// Each program is compared with itself, reading the same picture from a file and then from a pipe,
// so random codes need no worked-out planes. The 3 MiB and 5 pixels are not a multiple of 8, so
// the message about an uneven file must match as well.
TEST_F(Folder, APipeInUnevenPiecesGivesThePlanesOfAFile) {
  Random random(5);
  Bytes map(512), picture((std::size_t{3} << 20) + 5);
  fill_random(map, random);
  fill_random(picture, random);
  put("MAP", map);
  put("PICTURE", picture);
  RunOptions pieces;
  pieces.stdin_bytes = &picture;
  // Taken in turn, the sizes end at pixels 1, 8, 4101 and so on: many of the breaks fall inside a
  // group of eight, and some after an odd number of pixels, where a dither phase restarted at each
  // read would show.
  pieces.stdin_pieces = {1, 7, 4093, 3, 65537, 13, 1 << 20};
  for (const std::string& program : {kSepplain, kSepdither}) {
    const RunResult from_file =
        run_program(program, {"-cMAP", "-pPICTURE"}, dir_.path());
    ASSERT_EQ(from_file.status, 0) << program;
    // Copies are taken now because the run from the pipe writes the same three files.
    const Bytes red = get("RED"), green = get("GREEN"), blue = get("BLUE");
    const RunResult from_pipe =
        run_program(program, {"-cMAP", "-p/dev/stdin"}, dir_.path(), pieces);
    EXPECT_EQ(from_pipe.status, 0) << program;
    EXPECT_EQ(from_pipe.err, from_file.err) << program;
    expect_planes(red, green, blue);
  }
}

// A plane that cannot be opened (a folder, which binds root too) or written
// (a link to /dev/full) stops the run there. The planes before it in write
// order have what the run did to them; those after it keep what they had,
// or are empty when they had been opened already.
TEST_F(Folder, APlaneThatFailsStopsTheRunThere) {
  put("COLORMAP", Bytes(256, 7));
  // The order matters to the checks below, which tell planes before the failing one from those
  // after it by their place in this list.
  const std::vector<std::string> write_order = {"RED", "BLUE", "GREEN"};
  const struct {
    bool opening;
    std::string plane;
    std::string err;
  } cases[] = {
      {true, "RED", "Can't open red file RED!\n"},
      {true, "BLUE", "Can't open blue file BLUE!\n"},
      {true, "GREEN", "Can't open green file GREEN!\n"},
      {false, "RED", "Can't write red file RED!\n"},
      {false, "BLUE", "Can't write blue file BLUE!\n"},
      {false, "GREEN", "Can't write green file GREEN!\n"},
  };
  // 17 pixels are two full bytes and one pixel over. The expected results are the same as for 16:
  // the failure ends the run before the last partial byte is written and before the message about
  // an uneven file.
  for (const std::size_t pixels : {16, 17}) {
    put("FRACTAL.DAT", Bytes(pixels, 0));
    for (const auto& c : cases) {
      for (const std::string& plane : write_order) {
        // The previous case may have left a folder or a link to /dev/full here. Writing without
        // removing it first would fail or go through the link.
        fs::remove_all(dir_ / plane);
        put(plane, {42});
      }
      fs::remove(dir_ / c.plane);
      if (c.opening) {
        fs::create_directory(dir_ / c.plane);
      } else {
        fs::create_symlink("/dev/full", dir_ / c.plane);
      }
      const RunResult run = sepplain();
      const std::string where = c.plane + (c.opening ? " open, " : " write, ") +
                                std::to_string(pixels) + " pixels";
      EXPECT_EQ(run.status, 1) << where;
      EXPECT_EQ(run.err, c.err) << where;
      const auto failed =
          std::find(write_order.begin(), write_order.end(), c.plane);
      for (auto plane = write_order.begin(); plane != write_order.end();
           ++plane) {
        // The failing plane is a folder or /dev/full, which reads as endless zeros, so its content
        // cannot be compared.
        if (plane == failed) continue;
        // With BLUE failing to open, RED has been opened and so emptied, and GREEN still holds 42.
        // With BLUE failing to write, RED has its two bytes of 0xFF, and GREEN was opened but has
        // nothing yet.
        const Bytes expected = plane < failed
                                   ? (c.opening ? Bytes{} : Bytes(2, 0xFF))
                                   : (c.opening ? Bytes{42} : Bytes{});
        EXPECT_EQ(get(*plane), expected) << *plane << " beside " << where;
      }
    }
  }
}

// A failed read must end with status 1 and a message of its own, not pass for a short or empty
// file. The picture is first read after the planes are opened, so they are left empty; the
// colormap is read before, so none is created.
TEST_F(Folder, ReadErrorsAreNotTheEndOfTheFile) {
  put("COLORMAP", Bytes(256, 7));
  put("FRACTAL.DAT", Bytes(8, 0));
  fs::create_directory(dir_ / "folder");

  // Its own memory at address 0, which no process has mapped: reading it
  // fails with EIO.
  const RunResult picture = sepplain({"-p/proc/self/mem"});
  EXPECT_EQ(picture.status, 1);
  EXPECT_EQ(picture.err, "Can't read picture file /proc/self/mem!\n");
  expect_planes({}, {}, {});

  // The first run created these, so they must go before their absence can say anything about the
  // second.
  fs::remove(dir_ / "RED");
  fs::remove(dir_ / "BLUE");
  fs::remove(dir_ / "GREEN");
  const RunResult map = sepplain({"-cfolder"});
  EXPECT_EQ(map.status, 1);
  EXPECT_EQ(map.err, "Can't read mapfile folder!\n");
  EXPECT_FALSE(exists("RED") || exists("BLUE") || exists("GREEN"));
}

// A folder opens for reading like a file, but it is no picture: it is
// refused as one that cannot be opened, before the planes are.
TEST_F(Folder, AFolderIsNoPicture) {
  put("COLORMAP", Bytes(256, 7));
  fs::create_directories(dir_ / "folder" / "inside");
  // Written once, before the loop: a run that opened a plane would empty it, and the checks from
  // then on would fail.
  for (const char* plane : {"RED", "GREEN", "BLUE"}) put(plane, {42});
  for (const std::string name :
       {"folder", "folder/", "folder/inside/..", "."}) {
    const RunResult run = sepplain({"-p" + name});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.err, "Can't open picture file " + name + "!\n") << name;
    expect_planes({42}, {42}, {42});
  }
}

// Opening a plane empties it, so an input that is the same file would be lost before it was read.
// The relative, symbolic and hard links show that the file itself is compared, not its name.
TEST_F(Folder, AnInputThatIsAlsoAPlaneIsLeftIntact) {
  const Bytes picture = {1, 2, 3, 4, 5, 6, 7, 0, 1};
  const Bytes map = modulo_eight_colormap();
  put("COLORMAP", map);
  put("RED", picture);
  put("BLUE", map);
  fs::create_directory(dir_ / "sub");
  // A relative link target is resolved from the link's own folder, so ../RED is the RED beside
  // sub.
  fs::create_symlink("../RED", dir_ / "sub" / "link");
  fs::create_hard_link(dir_ / "RED", dir_ / "sub" / "hard");
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"-pRED"}, "Picture file RED is also a plane file!\n"},
      {{"-p./RED"}, "Picture file ./RED is also a plane file!\n"},
      {{"-psub/link"}, "Picture file sub/link is also a plane file!\n"},
      {{"-psub/hard"}, "Picture file sub/hard is also a plane file!\n"},
      {{"-cBLUE", "-pCOLORMAP"}, "Mapfile BLUE is also a plane file!\n"},
      // The picture is named first when both are planes.
      {{"-cBLUE", "-pRED"}, "Picture file RED is also a plane file!\n"},
      // A mapfile that is a plane is no colormap: its length goes unjudged.
      {{"-cRED", "-pCOLORMAP"}, "Mapfile RED is also a plane file!\n"},
      {{"-cRED", "-pBLUE"}, "Picture file BLUE is also a plane file!\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = sepplain(c.arguments);
    const std::string where = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, 1) << where;
    EXPECT_EQ(run.err, c.err) << where;
    EXPECT_EQ(get("RED"), picture) << where;
    EXPECT_EQ(get("BLUE"), map) << where;
    // GREEN is the one plane not there at the start, so its absence shows that the run stopped
    // before creating any.
    EXPECT_FALSE(exists("GREEN")) << where;
  }

  // A plane name that does not exist yet is just a missing picture.
  const RunResult missing = sepplain({"-pGREEN"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Can't open picture file GREEN!\n");
}

TEST_F(Folder, AwkwardNamesReachTheFileSystemAndTheMessagesAsTheyStand) {
  const std::string odd = "a name with spaces\nand a newline \xff\xfe";
  // Longer than Linux allows for a file name (255 bytes) or a path (4096), so opening it fails,
  // but still short enough to be passed as one argument. The message must carry it whole.
  const std::string long_name(100000, 'n');
  put(odd, modulo_eight_colormap());
  put(odd + ".pic", {1, 2, 4, 7, 0, 3, 5, 6});
  fs::create_directory(dir_ / "folder");
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out, err;
  } cases[] = {
      {{"-c" + odd, "-p" + odd + ".pic"}, 0, "", ""},
      {{"-c" + odd, "-p" + odd}, 0, "", ""},  // a colormap is a picture too
      {{"-c" + odd + "x"}, 1, "", "Can't open mapfile " + odd + "x!\n"},
      {{"-c" + long_name}, 1, "", "Can't open mapfile " + long_name + "!\n"},
      {{long_name, "-c" + odd, "-p" + long_name},
       1,
       "Bad argument " + long_name + "\n",
       "Can't open picture file " + long_name + "!\n"},
      {{"-" + long_name},
       1,
       "Unknown switch -" + long_name + " ignored\n",
       "Can't open mapfile COLORMAP!\n"},
      {{"-cmissing/" + odd},
       1,
       "",
       "Can't open mapfile missing/" + odd + "!\n"},
      {{"-c" + odd, "-pmissing/pic"},
       1,
       "",
       "Can't open picture file missing/pic!\n"},
      {{"-cfolder/"}, 1, "", "Can't read mapfile folder/!\n"},
  };
  for (const auto& c : cases) {
    // Planes from the previous case would otherwise satisfy the check for RED below. Removing one
    // that is not there is no error.
    for (const char* plane : {"RED", "BLUE", "GREEN"}) fs::remove(dir_ / plane);
    const RunResult run = sepplain(c.arguments);
    // Cut to 200 characters, so that a failure with the long name stays readable.
    const std::string where =
        ::testing::PrintToString(c.arguments).substr(0, 200);
    EXPECT_EQ(run.status, c.status) << where;
    EXPECT_EQ(run.out, c.out) << where;
    EXPECT_EQ(run.err, c.err) << where;
    // Each failure in the table comes before the planes are opened, so RED exists just when the
    // run succeeded.
    EXPECT_EQ(exists("RED"), c.status == 0) << where;
  }
  // The loop checks only that RED exists, and its last case leaves no planes, so the first case is
  // run again to compare their contents.
  sepplain({"-c" + odd, "-p" + odd + ".pic"});
  expect_planes({0x55}, {0x33}, {0x96});
}

}  // namespace
}  // namespace tests

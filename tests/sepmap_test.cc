// sepmap, the built program: its command line, the files it writes, and
// the files it leaves when it fails.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

// Usage errors are compared with their message plus this exact text, and -h must print it first,
// so a change to the program's usage line has to be made here too.
constexpr const char* kUsage = "usage: sepmap [-d DIR] [-D DEVICE] PALETTE\n";

// GoogleTest builds a new fixture object for each test, so each starts with its own empty dir_.
// sepmap() runs the program with that folder as its working directory, which is why tests pass
// bare names such as "pal" and why messages can be compared whole.
class SepmapProgram : public ::testing::Test {
 protected:
  RunResult sepmap(const std::vector<std::string>& arguments,
                   const RunOptions& options = {}) {
    return run_program(kSepmap, arguments, dir_.path(), options);
  }
  // Hidden names in the folder are what a run left of its temporary files and links. A test
  // expects none after a run, whether it succeeded or failed.
  std::vector<std::string> leftovers() const {
    return hidden_names(dir_.path());
  }
  TempDir dir_;
};

TEST_F(SepmapProgram, WritesBothColormaps) {
  // The one color is 0 0 255, pure blue, whose code is 1.
  write_file(dir_ / "pal", {'0', ' ', '0', ' ', '2', '5', '5', '\n'});
  fs::create_directory(dir_ / "out");
  const RunResult run = sepmap({"-d", "out", "pal"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "sepmap: note: pal has 1 color; indices 1 to 255 get "
            "code 0\n");
  // Both start as zeros, the code of every index past the palette. COLORMAP holds one code per
  // index and BIGCOLOR two, index i at 2i and 2i + 1, so the single blue sets one byte of the
  // first and two of the second.
  Bytes plain(256), dithered(512);
  plain[0] = 1;
  dithered[0] = dithered[1] = 1;
  EXPECT_EQ(read_file(dir_ / "out" / "COLORMAP"), plain);
  EXPECT_EQ(read_file(dir_ / "out" / "BIGCOLOR"), dithered);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SepmapProgram, ErrorsAndUsage) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += "9 9 9\n";
  write_text(dir_ / "many", many);
  write_file(dir_ / "bad", {'G', 'I', 'M', 'P', '\n'});
  write_file(dir_ / "good", {'1', ' ', '2', ' ', '3', '\n'});
  // Hex colors with a digit too few or too many: taken for comments, they
  // would give every later color the index before its own.
  write_text(dir_ / "short", "#ff0000 red\n# green next\n#00ff0\n#0000ff\n");
  write_text(dir_ / "long", "00ff00\n#abcdef1 \r\n");
  fs::create_directory(dir_ / "folder");
  // Pictures, told by their first bytes whatever their names.
  using namespace std::string_literals;
  // The s suffix keeps the bytes after an embedded NUL. A plain literal converted to std::string
  // would end at the first one, and phone.heic, which starts with a NUL, would be an empty file.
  write_text(dir_ / "logo.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s);
  write_text(dir_ / "photo", "\xFF\xD8\xFF\xE0\0\x10JFIF"s);
  write_text(dir_ / "anim.gif", "GIF89a\x01\0\x01\0"s);
  write_text(dir_ / "pic.webp", "RIFF\x1A\0\0\0WEBPVP8L"s);
  write_text(dir_ / "pic.bmp", "BM\x3A\0\0\0\0\0\0\0\x36\0\0\0"s);
  write_text(dir_ / "scan.tif", "II*\0\x08\0\0\0"s);
  // The literal is split after \x18 because f is a hex digit: unsplit, the escape would run on
  // into "ftyp". web.avif below is split for the same reason.
  write_text(dir_ / "phone.heic", "\0\0\0\x18" "ftypheic\0\0\0\0mif1heic"s);
  write_text(dir_ / "web.avif", "\0\0\0\x1C" "ftypavif\0\0\0\0mif1miafavif"s);
  write_text(dir_ / "pic.jxl", "\xFF\x0A\xFA\x7F"s);
  write_text(dir_ / "pic.ppm", "P6\n1 1\n255\n\x01\x02\x03"s);
  // A picture past the palettes' 1 MiB is still named as one.
  std::string bmp = "BM\x3A\0\x10\0\0\0\0\0\x36\0\0\0"s;
  // One byte more than 1 MiB, filled up with NULs: the first bytes must decide before the size can
  // be complained of.
  bmp.resize((1 << 20) + 1);
  write_text(dir_ / "base24.bmp", bmp);
  // Status 1 is for a file that can't be used, 2 for a wrong command line, which also prints the
  // usage. Two cases fix an order: with -dnowhere the palette's error is the one reported, so the
  // palette is read before the folder matters; with -dgood, a file in the folder's place, the note
  // comes out before the failed write.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  } cases[] = {
      {{"missing"},
       1,
       "sepmap: can't read missing: No such file or directory\n"},
      {{"folder"}, 1, "sepmap: can't read folder: Is a directory\n"},
      {{"bad"},
       1,
       "sepmap: bad:1: not a color: R G B from 0 to 255, RRGGBB or "
       "#RRGGBB\n"},
      {{"short"},
       1,
       "sepmap: short:3: #00ff0: not six hex digits; a comment needs a blank "
       "after #\n"},
      {{"long"},
       1,
       "sepmap: long:2: #abcdef1: not six hex digits; a comment needs a blank "
       "after #\n"},
      {{"many"}, 1, "sepmap: many:257: more than 256 colors\n"},
      {{"logo.png"},
       1,
       "sepmap: logo.png: a PNG picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {{"photo"},
       1,
       "sepmap: photo: a JPEG picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {{"anim.gif"},
       1,
       "sepmap: anim.gif: a GIF picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {{"pic.webp"},
       1,
       "sepmap: pic.webp: a WebP picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {{"pic.bmp"},
       1,
       "sepmap: pic.bmp: a BMP picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {{"scan.tif"},
       1,
       "sepmap: scan.tif: a TIFF picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {{"phone.heic"},
       1,
       "sepmap: phone.heic: a HEIF picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {{"web.avif"},
       1,
       "sepmap: web.avif: a HEIF picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {{"pic.jxl"},
       1,
       "sepmap: pic.jxl: a JPEG XL picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {{"pic.ppm"},
       1,
       "sepmap: pic.ppm: a PNM picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {{"base24.bmp"},
       1,
       "sepmap: base24.bmp: a BMP picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {{"-dnowhere", "many"}, 1, "sepmap: many:257: more than 256 colors\n"},
      {{"-dgood", "good"},
       1,
       "sepmap: note: good has 1 color; indices 1 to 255 get code "
       "0\nsepmap: can't write good/BIGCOLOR: Not a directory\n"},
      {{}, 2, std::string("sepmap: no palette given\n") + kUsage},
      {{"good", "bad"},
       2,
       std::string("sepmap: more than one palette given\n") + kUsage},
      {{"-D-", "-"},
       2,
       std::string("sepmap: DEVICE and PALETTE can't both be standard input\n") +
           kUsage},
  };
  for (const auto& c : cases) {
    const RunResult run = sepmap(c.arguments);
    const std::string where = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, c.status) << where;
    EXPECT_EQ(run.err, c.err) << where;
    EXPECT_EQ(run.out, "") << where;
  }
  // The loop's runs share one folder, so this one check after it covers them all.
  EXPECT_FALSE(fs::exists(dir_ / "COLORMAP")) << "wrote despite an error";
  EXPECT_TRUE(leftovers().empty());

  const RunResult help = sepmap({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(kUsage)) << help.out;
  // Only the end of the text is compared: the line before the usage, which says what is wrong with
  // the option, is left free.
  const RunResult unknown = sepmap({"-x", "good"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.ends_with(kUsage));
}

// The devices examples/devices/ ships.
std::string example_device(const char* name) {
  // The program runs inside the temporary folder, so EXAMPLES_DIR must be an absolute path for
  // this name to be found from there.
  return (fs::path(EXAMPLES_DIR) / "devices" / name).string();
}

// With -D, each palette color is brought into the device's range and
// given the code and the pair nearest as the device shows them: sky blue
// stays blue on the LCD, whose blue is light, where the ideal planes make
// it white; orange goes to its yellow.
TEST_F(SepmapProgram, ADeviceGivesItsOwnNearestCodesAndPairs) {
  // In order: red, white, gray, violet, orange and sky blue. The expected codes below follow this
  // order, so a color added here needs one more plain code and two more dithered ones in every
  // case.
  write_text(dir_ / "pal",
             "255 0 0\n255 255 255\n188 188 188\n128 0 255\n"
             "255 128 0\n90 160 220\n");
  // Codes add up 1 for blue, 2 for red and 4 for green. Orange, the fifth color, has plain code 2
  // (red) without a device and 6 (yellow) on the LCD; its pair is entries 8 and 9 of dithered, 2
  // and 6 in all three cases. The two device cases also cover both ways to write the option, "-D"
  // with a separate name and with the name joined on.
  const struct {
    std::vector<std::string> device;
    Bytes plain, dithered;  // of the six colors
  } cases[] = {
      {{}, {2, 7, 7, 1, 2, 7}, {2, 2, 7, 7, 0, 7, 1, 1, 2, 6, 1, 5}},
      {{"-D", example_device("led-panel.gpl")},
       {2, 7, 7, 1, 2, 7},
       {2, 2, 7, 7, 0, 7, 1, 3, 2, 6, 1, 5}},
      {{"-D" + example_device("reflective-lcd.gpl")}, {2, 7, 7, 1, 6, 1}, {0, 2, 7, 7, 2, 5, 0, 3, 2, 6, 1, 5}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.device;
    arguments.push_back("pal");
    const RunResult run = sepmap(arguments);
    const std::string where = ::testing::PrintToString(arguments);
    EXPECT_EQ(run.status, 0) << where << run.err;
    // Each case writes over the colormaps of the one before, so they have to be read before the
    // next run.
    const Bytes plain = read_file(dir_ / "COLORMAP");
    const Bytes dithered = read_file(dir_ / "BIGCOLOR");
    // Only the six colors' entries are compared, 6 bytes here and 12 in BIGCOLOR; the indices
    // after them are ShortPaletteNotes' business.
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 6), c.plain) << where;
    EXPECT_EQ(Bytes(dithered.begin(), dithered.begin() + 12), c.dithered)
        << where;
  }
}

// sepindex -e's palette names the eight codes by their ideal colors: with
// any device each index keeps its own code, as without one, so the whole
// conversion may give sepmap the device too. The same eight colors in
// another palette are colors to show, and are mapped.
TEST_F(SepmapProgram, TheCodesSepindexNamedKeepTheirCodesOnADevice) {
  // The colors stand in code order, so a color's index is its code: the fourth line, 255 0 255, is
  // index 3, red 2 plus blue 1. Moving a line would break the comparison with 0 to 7 below.
  const std::string eight =
      "0 0 0\n0 0 255\n255 0 0\n255 0 255\n0 255 0\n0 255 255\n"
      "255 255 0\n255 255 255\n";
  // The colors of the two files are the same; what differs is the file's name and the Name and #
  // lines.
  write_text(dir_ / "FRACTAL.gpl", "GIMP Palette\nName: FRACTAL\n#\n" + eight);
  write_text(dir_ / "corners.gpl", "GIMP Palette\n" + eight);
  const std::string lcd = example_device("reflective-lcd.gpl");
  const RunResult named = sepmap({"-D", lcd, "FRACTAL.gpl"});
  ASSERT_EQ(named.status, 0) << named.err;
  const Bytes plain = read_file(dir_ / "COLORMAP");
  const Bytes dithered = read_file(dir_ / "BIGCOLOR");
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 8),
            (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
  // Both codes of a pair must be the index itself, so such a color is shown solid and not mixed
  // from two codes.
  for (std::uint8_t code = 0; code < 8; ++code) {
    EXPECT_EQ(dithered[2 * code], code);
    EXPECT_EQ(dithered[2 * code + 1], code);
  }
  // This run replaces the COLORMAP that was read into plain above.
  const RunResult shown = sepmap({"-D", lcd, "corners.gpl"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const Bytes mapped = read_file(dir_ / "COLORMAP");
  // One differing code is enough here; which codes the LCD gives is fixed in the test before this
  // one.
  EXPECT_NE(Bytes(mapped.begin(), mapped.begin() + 8),
            (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
}

// A DEVICE that is not one: one line naming it, status 1, the old
// colormaps kept.
TEST_F(SepmapProgram, ABadDeviceWritesNothing) {
  // This file is the good palette of every run and, in the case "pal", also the bad device, having
  // one color where eight are needed.
  write_text(dir_ / "pal", "255 0 0\n");
  write_text(dir_ / "seven", "0 0 0\n0 0 255\n255 0 0\n255 0 255\n"
                             "0 255 0\n0 255 255\n255 255 0\n");
  // Eight colors, so the count is accepted, but all have blue 0: they lie in one plane and enclose
  // no volume. The file "alike" goes further, with all eight at a single point.
  write_text(dir_ / "flat", "0 0 0\n0 0 0\n255 0 0\n255 0 0\n0 255 0\n"
                            "0 255 0\n255 255 0\n255 255 0\n");
  std::string alike;
  for (int i = 0; i < 8; ++i) alike += "128 128 128\n";
  write_text(dir_ / "alike", alike);
  using namespace std::string_literals;
  write_text(dir_ / "logo.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s);
  // The sizes are those of real colormaps, but 0x55 and 0x66 are no codes from 0 to 7, so a file
  // that was rewritten can't pass for the old one.
  const Bytes old_plain(256, 0x55), old_dithered(512, 0x66);
  write_file(dir_ / "COLORMAP", old_plain);
  write_file(dir_ / "BIGCOLOR", old_dithered);
  const struct {
    std::string device, err;
  } cases[] = {
      {"nowhere", "sepmap: can't read nowhere: No such file or directory\n"},
      {"logo.png",
       "sepmap: logo.png: a PNG picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {"pal", "sepmap: pal: a device's palette holds eight colors, not 1\n"},
      {"seven", "sepmap: seven: a device's palette holds eight colors, not 7\n"},
      {"flat",
       "sepmap: flat: its eight colors span no volume (flat or all alike), "
       "not a device's\n"},
      {"alike",
       "sepmap: alike: its eight colors span no volume (flat or all alike), "
       "not a device's\n"},
  };
  for (const auto& c : cases) {
    // The palette has one color and would earn a note, yet the expected text is the device's error
    // alone: a bad device has to stop the run before the note is printed.
    const RunResult run = sepmap({"-D", c.device, "pal"});
    EXPECT_EQ(run.status, 1) << c.device;
    EXPECT_EQ(run.err, c.err) << c.device;
    EXPECT_EQ(run.out, "") << c.device;
    EXPECT_EQ(read_file(dir_ / "COLORMAP"), old_plain) << c.device;
    EXPECT_EQ(read_file(dir_ / "BIGCOLOR"), old_dithered) << c.device;
  }
  EXPECT_TRUE(leftovers().empty());
}

// "-" is standard input, read as a file is and named "standard input";
// after "--" a name that starts with "-" is a file's.
TEST_F(SepmapProgram, DashIsStandardInput) {
  const std::string palette = "GIMP Palette\n10 200 30\n250 250 0\n";
  write_text(dir_ / "pal", palette);
  write_text(dir_ / "-pal", palette);
  // This run from a named file gives the colormaps that the later runs must match. It is an ASSERT
  // because without them the comparisons would mean nothing.
  ASSERT_EQ(sepmap({"-d", ".", "pal"}).status, 0);
  const Bytes plain = read_file(dir_ / "COLORMAP");
  const Bytes dithered = read_file(dir_ / "BIGCOLOR");
  const Bytes text(palette.begin(), palette.end());
  const Bytes bad = {'1', ' ', '2', '\n'};
  // The second case puts -d after the palette, so options must be taken there too. In the third,
  // "--" is what keeps -pal from being read as options. The input pointers refer to text and bad
  // above, which must outlive the loop.
  const struct {
    std::vector<std::string> arguments;
    const Bytes* input;
    int status;
    std::string err;
  } cases[] = {
      {{"-"},
       &text,
       0,
       "sepmap: note: standard input has 2 colors; indices 2 to 255 get code "
       "0\n"},
      {{"-", "-d", "out"},
       &text,
       0,
       "sepmap: note: standard input has 2 colors; indices 2 to 255 get code "
       "0\n"},
      {{"-d", "out", "--", "-pal"},
       nullptr,
       0,
       "sepmap: note: -pal has 2 colors; indices 2 to 255 get code 0\n"},
      {{"-"},
       &bad,
       1,
       "sepmap: standard input:1: not a color: R G B from 0 to 255, RRGGBB "
       "or #RRGGBB\n"},
  };
  for (const auto& c : cases) {
    const std::string where = ::testing::PrintToString(c.arguments);
    // Both places a run may write to are cleared first. Otherwise the colormaps of an earlier run
    // could pass for this one's, and the choice of folder below would go wrong.
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    fs::remove(dir_ / "COLORMAP");
    fs::remove(dir_ / "BIGCOLOR");
    RunOptions options;
    options.stdin_bytes = c.input;
    const RunResult run = sepmap(c.arguments, options);
    EXPECT_EQ(run.status, c.status) << where;
    EXPECT_EQ(run.err, c.err) << where;
    if (c.status != 0) continue;
    // Cases without -d write to the working folder, the others to out; a COLORMAP in the working
    // folder tells which it was.
    const fs::path out =
        fs::exists(dir_ / "COLORMAP") ? dir_.path() : dir_ / "out";
    EXPECT_EQ(read_file(out / "COLORMAP"), plain) << where;
    EXPECT_EQ(read_file(out / "BIGCOLOR"), dithered) << where;
  }
}

// The old colormaps survive a failure at any point of writing the new ones.
TEST_F(SepmapProgram, ExistingColormapsStayIntactWhenWritingFails) {
  write_file(dir_ / "pal", {'2', '5', '5', ' ', '0', ' ', '0', '\n'});
  const Bytes old_plain(256, 0x55), old_dithered(512, 0x66);
  write_file(dir_ / "COLORMAP", old_plain);

  // BIGCOLOR cannot be replaced: a folder that is not empty.
  fs::create_directories(dir_ / "BIGCOLOR" / "inside");
  const RunResult blocked = sepmap({"pal"});
  EXPECT_EQ(blocked.status, 1);
  // Only the end is compared because the note about the palette's single color comes first.
  EXPECT_TRUE(blocked.err.ends_with(
      "sepmap: can't write ./BIGCOLOR: not a regular file\n"))
      << blocked.err;
  EXPECT_EQ(read_file(dir_ / "COLORMAP"), old_plain);
  EXPECT_TRUE(leftovers().empty());
  fs::remove_all(dir_ / "BIGCOLOR");
  write_file(dir_ / "BIGCOLOR", old_dithered);

  std::size_t failures = 0;
  // Run n has its nth watched call fail with "no space left". The loop has no fixed end: it stops
  // at the first run that makes fewer than n calls, as then nothing was made to fail. If a whole
  // run makes 12 such calls, n = 13 is the last.
  for (long n = 1;; ++n) {
    // The report gets a folder of its own, new for each run, so that it is neither mixed up with
    // sepmap's files nor left from the run before.
    const TempDir report;
    RunOptions options;
    options.environment = fault_environment(n, "enospc", report / "report");
    const RunResult run = sepmap({"pal"}, options);
    const FaultReport fault = read_fault_report(report / "report");
    // Without a report the count of calls would be 0, and the next line would end the loop at once
    // as if every call had been tried.
    ASSERT_GT(fault.calls, 0) << "no report";
    if (fault.calls < n) break;
    const std::string where =
        "call " + std::to_string(n) + ": " + fault.call + " " + fault.file;
    // Closing the palette loses nothing, and removing the link kept to an
    // old colormap comes after the new ones are in place for good: that
    // link is all such a run leaves behind.
    const bool link_kept = run.status == 0 && fault.call == "unlink";
    EXPECT_TRUE(leftovers().empty() || link_kept) << where;
    // A link that was kept must go before the next run, or it would be counted as that run's
    // leftover.
    for (const std::string& name : leftovers()) fs::remove(dir_ / name);
    // A run may succeed although a call failed, but only for the two harmless calls described
    // above. It has then replaced the old colormaps, so they are put back for the next run.
    if (run.status == 0) {
      EXPECT_TRUE(fault.call == "close" || link_kept) << where;
      write_file(dir_ / "COLORMAP", old_plain);
      write_file(dir_ / "BIGCOLOR", old_dithered);
      continue;
    }
    ++failures;
    EXPECT_EQ(run.status, 1) << where;
    EXPECT_EQ(read_file(dir_ / "COLORMAP"), old_plain) << where;
    EXPECT_EQ(read_file(dir_ / "BIGCOLOR"), old_dithered) << where;
  }
  // Guards against a loop that tested next to nothing: at least five of the calls must have made
  // sepmap fail.
  EXPECT_GT(failures, 4u);
}

// Ties the mapping to the files in the examples folder: a change that alters any code fails here
// until the sample colormaps are made again.
TEST(SepmapSample, MakesTheCommittedColormapsFromThePalette) {
  TempDir dir;
  const fs::path examples = EXAMPLES_DIR;
  const RunResult run = run_program(
      kSepmap, {"-d", dir.path().string(), (examples / "FRACTAL.gpl").string()},
      dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The sample palette must not bring up a note about unused indices either.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir / "COLORMAP"), read_file(examples / "COLORMAP"));
  EXPECT_EQ(read_file(dir / "BIGCOLOR"), read_file(examples / "BIGCOLOR"));
}

// A palette without colors is refused before anything is written.
TEST_F(SepmapProgram, NoColorsWritesNothing) {
  // Only COLORMAP exists beforehand, so each case shows both that an old file is kept and that a
  // missing one is not created.
  const Bytes old_plain(256, 0x55);
  write_file(dir_ / "COLORMAP", old_plain);
  // The "hex comments" mark the border to the errors in ErrorsAndUsage. A # followed by a blank, a
  // tab or nothing starts a comment, and so do #00ff0g, which is not all hex digits, and the four
  // digits of #ff00; five or seven hex digits, as in #00ff0 and #abcdef1, are refused.
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"comments", "# only\n#a comment\n\n"},
      {"hex comments", "#\n# 00ff0\n#\t00ff00\n#00ff0g\n#ff00 and more\n"},
      {"gimp", "\xEF\xBB\xBFGIMP Palette\r\nName: none\r\n"},
      {"jasc", "JASC-PAL\n0100\n0\n"},
  };
  for (const auto& c : cases) {
    write_text(dir_ / c.name, c.text);
    const RunResult run = sepmap({c.name});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, "sepmap: " + c.name + " has no colors\n");
    EXPECT_EQ(read_file(dir_ / "COLORMAP"), old_plain) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "BIGCOLOR")) << c.name;
    EXPECT_TRUE(leftovers().empty()) << c.name;
  }
}

TEST_F(SepmapProgram, ShortPaletteNotes) {
  // The counts sit where the wording changes: "color" or "colors" at 1 and 2, "index 255 gets"
  // when a single index is left, and no note when the palette is full.
  const struct {
    int colors;
    std::string err;
  } cases[] = {
      {1, "sepmap: note: p has 1 color; indices 1 to 255 get code 0\n"},
      {2, "sepmap: note: p has 2 colors; indices 2 to 255 get code 0\n"},
      {255, "sepmap: note: p has 255 colors; index 255 gets code 0\n"},
      {256, ""},
  };
  for (const auto& c : cases) {
    std::string text;
    // The same blue on every line: equal colors are not merged, each line takes an index of its
    // own.
    for (int i = 0; i < c.colors; ++i) text += "0 0 255\n";
    write_text(dir_ / "p", text);
    const RunResult run = sepmap({"p"});
    EXPECT_EQ(run.status, 0) << c.colors;
    EXPECT_EQ(run.err, c.err) << c.colors;
    const Bytes plain = read_file(dir_ / "COLORMAP");
    // An ASSERT, because the loop below reads all 256 entries.
    ASSERT_EQ(plain.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(plain[i], i < c.colors ? 1 : 0) << c.colors << " colors, " << i;
    }
  }
}

// A palette sepindex wrote names every color its picture uses, so the
// indices past its last are no news: only sepindex's summary is printed on
// the way from a picture to its colormaps. The same colors in a palette of
// another's are noted.
TEST_F(SepmapProgram, APaletteSepindexWroteHasNoNote) {
  const std::string header = "P6 512 1 255\n";
  Bytes picture(header.begin(), header.end());
  // Two colors of 256 pixels each, so the palette sepindex writes has 2 colors and leaves 254
  // indices unused.
  for (int x = 0; x < 512; ++x) {
    picture.insert(picture.end(),
                   {static_cast<std::uint8_t>(x < 256 ? 250 : 5), 30, 40});
  }
  write_file(dir_ / "wide.ppm", picture);
  // sepindex leaves its palette in the working folder as FRACTAL.gpl, which the next run reads.
  const RunResult indexed = run_program(kSepindex, {"wide.ppm"}, dir_.path());
  ASSERT_EQ(indexed.status, 0) << indexed.err;
  ASSERT_EQ(indexed.err, "");
  const RunResult run = sepmap({"FRACTAL.gpl"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");

  std::string text = read_text(dir_ / "FRACTAL.gpl");
  // 13 is the length of "Name: FRACTAL". If that line were not there, find would return npos and
  // replace would throw, failing the test. The copy also gets another file name.
  text.replace(text.find("Name: FRACTAL"), 13, "Name: mine");
  write_text(dir_ / "mine.gpl", text);
  const RunResult mine = sepmap({"mine.gpl"});
  EXPECT_EQ(mine.status, 0);
  EXPECT_EQ(mine.err,
            "sepmap: note: mine.gpl has 2 colors; indices 2 to 255 get code "
            "0\n");
}

struct Color {
  int r, g, b;
};

// The format must take exactly three ints, in the order red, green, blue; the compiler can't check
// it here. snprintf cuts a line at 63 characters, and the longest one used below has 21.
std::string formatted(const char* format, const Color& c) {
  char line[64];
  std::snprintf(line, sizeof line, format, c.r, c.g, c.b);
  return line;
}

// The header is put in as it is, so unless it is empty it must end with its own newline, or the
// first color would join its last line.
std::string lines_of(const std::string& header,
                     const std::vector<Color>& colors, const char* format) {
  std::string text = header;
  for (const Color& c : colors) text += formatted(format, c);
  return text;
}

// An Adobe color table: 256 RGB triples, 768 bytes, optionally followed by the number of colors
// with its high byte first and by FF FF for no transparent index. 37 colors take 111 bytes, then
// 657 zeros, then 00 25 FF FF. It holds at most 256 colors, as the resize would cut off more.
std::string adobe_color_table(const std::vector<Color>& colors,
                              bool with_count) {
  std::string bytes;
  for (const Color& c : colors) {
    bytes += {static_cast<char>(c.r), static_cast<char>(c.g),
              static_cast<char>(c.b)};
  }
  bytes.resize(768, '\0');
  if (with_count) {
    bytes += {static_cast<char>(colors.size() >> 8),
              static_cast<char>(colors.size() & 0xff), '\xff', '\xff'};
  }
  return bytes;
}

// The same colors in each format, named without a telling extension, give
// the same colormaps byte for byte.
TEST_F(SepmapProgram, EveryFormatGivesTheSameColormaps) {
  std::vector<Color> all;
  for (int i = 0; i < 256; ++i) {
    // The multipliers are odd, so each channel runs through all 256 values and no two colors are
    // equal. Color 1, for example, is 37 101 76.
    all.push_back({i * 37 % 256, i * 101 % 256, (i * 59 + 17) % 256});
  }
  // A full palette, which brings no note, and a short one, which does.
  for (const std::size_t count : {std::size_t{256}, std::size_t{37}}) {
    const std::vector<Color> colors(all.begin(), all.begin() + count);
    const std::string texts[] = {
        lines_of("GIMP Palette\nName: formats\nColumns: 8\n#\n", colors,
                 "%3d %3d %3d\tUntitled\n"),
        lines_of("# R G B\n", colors, "%d %d %d\n"),
        lines_of("", colors, "%02x%02x%02x\n"),
        lines_of("# hex\n", colors, "#%02X%02X%02X a name\n"),
        lines_of("JASC-PAL\n0100\n" + std::to_string(count) + "\n", colors,
                 "%d %d %d\n"),
        lines_of("; paint.net Palette File\n", colors, "FF%02X%02X%02X\n"),
    };
    // Each text goes in four ways: as it is, with CRLF line ends, with a UTF-8 byte order mark,
    // and with both. That makes 24 palettes, to which the binary tables are added.
    std::vector<std::string> palettes;
    for (const std::string& text : texts) {
      palettes.push_back(text);
      palettes.push_back(with_crlf(text));
      palettes.push_back("\xEF\xBB\xBF" + text);
      palettes.push_back("\xEF\xBB\xBF" + with_crlf(text));
    }
    palettes.push_back(adobe_color_table(colors, true));
    // Without the count, the zeros that pad a short table can't be told from black colors, so this
    // form is tried with 256 colors only.
    if (count == 256) palettes.push_back(adobe_color_table(colors, false));

    Bytes plain, dithered;
    for (std::size_t i = 0; i < palettes.size(); ++i) {
      const std::string name = "palette" + std::to_string(i);
      const std::string where = std::to_string(count) + " colors, " + name;
      write_text(dir_ / name, palettes[i]);
      // The round with 37 colors uses the same names again. create_directory accepts a folder that
      // exists, and sepmap then replaces the first round's colormaps in it.
      fs::create_directory(dir_ / (name + ".out"));
      const RunResult run = sepmap({"-d", name + ".out", name});
      EXPECT_EQ(run.status, 0) << where;
      EXPECT_EQ(run.err, count == 256 ? ""
                                      : "sepmap: note: " + name +
                                            " has 37 colors; indices 37 "
                                            "to 255 get code 0\n")
          << where;
      // The first palette, the GIMP one with plain line ends, is what the others of its round are
      // compared with. It must use at least five different codes, as files that are nearly all one
      // code would match too easily.
      if (i == 0) {
        plain = read_file(dir_ / (name + ".out") / "COLORMAP");
        dithered = read_file(dir_ / (name + ".out") / "BIGCOLOR");
        EXPECT_GT(std::set<int>(plain.begin(), plain.end()).size(), 4u);
        continue;
      }
      EXPECT_EQ(read_file(dir_ / (name + ".out") / "COLORMAP"), plain) << where;
      EXPECT_EQ(read_file(dir_ / (name + ".out") / "BIGCOLOR"), dithered)
          << where;
    }
  }
}

}  // namespace
}  // namespace tests

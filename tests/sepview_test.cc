// sepview, run as a program: known planes give known pictures, in PPM and
// PNG, and every error and usage error gives its line and status.
#include <gtest/gtest.h>

#if SEP_HAVE_PNG
#include <png.h>
#endif

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "random_bytes.h"
#include "test_support.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: sepview [-w WIDTH] [-H HEIGHT] [-d DIR] [-D DEVICE] [-o FILE]\n";

// 16 pixels: red, green, blue, yellow, then black until pixel 12, then
// magenta, cyan, blue and white.
const Bytes kRed = {0x90, 0x09};
const Bytes kGreen = {0x50, 0x05};
const Bytes kBlue = {0x20, 0x0F};

// The same 16 pixels at width 5: four rows, the last four pixels black.
Bytes expected_rgb() {
  const Bytes colors[] = {
      {255, 0, 0},     {0, 255, 0}, {0, 0, 255},   {255, 255, 0}, {0, 0, 0},
      {0, 0, 0},       {0, 0, 0},   {0, 0, 0},     {0, 0, 0},     {0, 0, 0},
      {0, 0, 0},       {0, 0, 0},   {255, 0, 255}, {0, 255, 255}, {0, 0, 255},
      {255, 255, 255}, {0, 0, 0},   {0, 0, 0},     {0, 0, 0},     {0, 0, 0},
  };
  Bytes rgb;
  for (const Bytes& c : colors) rgb.insert(rgb.end(), c.begin(), c.end());
  return rgb;
}

Bytes ppm(const std::string& header, const Bytes& rgb) {
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), rgb.begin(), rgb.end());
  return bytes;
}

// The picture of three planes, pixel by pixel: RGB rows of `width`, the
// pixels past the planes' end black.
Bytes model_rgb(const Bytes& red, const Bytes& green, const Bytes& blue,
                std::size_t width) {
  const std::size_t pixels = 8 * red.size();
  const std::size_t height = (pixels + width - 1) / width;
  Bytes rgb(3 * width * height, 0);
  for (std::size_t k = 0; k < pixels; ++k) {
    const unsigned bit = 7 - k % 8;
    rgb[3 * k] = (red[k / 8] >> bit) & 1 ? 255 : 0;
    rgb[3 * k + 1] = (green[k / 8] >> bit) & 1 ? 255 : 0;
    rgb[3 * k + 2] = (blue[k / 8] >> bit) & 1 ? 255 : 0;
  }
  return rgb;
}

std::string ppm_header(std::size_t width, std::size_t pixels) {
  return "P6\n" + std::to_string(width) + " " +
         std::to_string((pixels + width - 1) / width) + "\n255\n";
}

class Sepview : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "planes");
    write_file(dir_ / "planes" / "RED", kRed);
    write_file(dir_ / "planes" / "GREEN", kGreen);
    write_file(dir_ / "planes" / "BLUE", kBlue);
  }
  RunResult sepview(const std::vector<std::string>& arguments,
                    const RunOptions& options = {}) {
    return run_program(kSepview, arguments, dir_.path(), options);
  }

  TempDir dir_;
};

TEST_F(Sepview, KnownPlanesGiveAKnownPpm) {
  const Bytes expected = ppm("P6\n5 4\n255\n", expected_rgb());
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"-w5", "-dplanes"}, {"-w", "5", "-d", "planes"}}) {
    const RunResult to_stdout = sepview(arguments);
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.err, "");
    EXPECT_EQ(Bytes(to_stdout.out.begin(), to_stdout.out.end()), expected);
  }
  const RunResult to_file = sepview({"-w5", "-dplanes", "-o", "out.ppm"});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file(dir_ / "out.ppm"), expected);

  // The default width and folder: 16 pixels in one row of 512.
  fs::copy(dir_ / "planes", dir_.path(), fs::copy_options::recursive);
  const RunResult defaults = sepview({});
  EXPECT_EQ(defaults.status, 0);
  Bytes row = expected_rgb();
  row.erase(row.begin() + 48, row.end());
  row.resize(3 * 512);
  EXPECT_EQ(Bytes(defaults.out.begin(), defaults.out.end()),
            ppm("P6\n512 1\n255\n", row));
}

// Planes hold whole bytes, so they cannot tell where a picture of a width
// and height whose product is no multiple of 8 ends: the height given
// makes the preview the picture's size, taking the rows from the top, and
// a height the planes do not hold is refused.
TEST_F(Sepview, HeightGivesThePictureItsRows) {
  const Bytes rgb = expected_rgb();  // four rows of 5
  const struct {
    std::vector<std::string> arguments;
    std::size_t rows;
  } cases[] = {
      {{"-w5", "-H4", "-dplanes"}, 4},
      {{"-w5", "-H", "3", "-dplanes"}, 3},
      {{"-H1", "-w5", "-dplanes"}, 1},
  };
  for (const auto& c : cases) {
    const RunResult run = sepview(c.arguments);
    const std::string where = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, 0) << where << ": " << run.err;
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()),
              ppm("P6\n5 " + std::to_string(c.rows) + "\n255\n",
                  Bytes(rgb.begin(), rgb.begin() + 15 * c.rows)))
        << where;
  }
  // A picture of 451 x 300 pixels leaves 4 pixels of a 301st row.
  fs::create_directory(dir_ / "odd");
  for (const char* plane : {"RED", "GREEN", "BLUE"}) {
    write_file(dir_ / "odd" / plane, Bytes((451 * 300 + 7) / 8, 0xFF));
  }
  const RunResult odd = sepview({"-w451", "-H300", "-dodd", "-oodd.ppm"});
  EXPECT_EQ(odd.status, 0) << odd.err;
  EXPECT_EQ(read_file(dir_ / "odd.ppm"),
            ppm("P6\n451 300\n255\n", Bytes(3 * 451 * 300, 255)));

  const RunResult more = sepview({"-w5", "-H5", "-dplanes"});
  EXPECT_EQ(more.status, 1);
  EXPECT_EQ(more.err, "sepview: the plane files in planes end before row 5\n");
  EXPECT_EQ(more.out, "");
}

// Planes in which pixel k has color k % 8 and planes of random bytes, at
// widths that put every color at every place of a plane byte and of a
// PNG byte, rows that start at every bit and a last row that the planes do
// not fill; planes longer than one read, and rows longer than one read.
struct PlaneCase {
  std::string name;
  std::size_t plane_bytes;
  std::vector<std::size_t> widths;
  bool every_color_in_turn;
};

std::vector<PlaneCase> plane_cases() {
  return {
      {"every color in turn",
       45,
       {1, 2, 3, 5, 7, 8, 9, 12, 13, 15, 17, 31, 33, 64, 360},
       true},
      {"random",
       37,
       {1, 3, 4, 6, 10, 11, 16, 19, 29, 100, 295, 296, 297},
       false},
      {"random, several reads", 200001, {4099, 512, 1000}, false},
      {"random, rows longer than a read", 300001, {1000000, 999999}, false},
  };
}

void make_planes(const fs::path& folder, const PlaneCase& c, Bytes& red,
                 Bytes& green, Bytes& blue) {
  red.assign(c.plane_bytes, 0);
  green.assign(c.plane_bytes, 0);
  blue.assign(c.plane_bytes, 0);
  if (c.every_color_in_turn) {
    // Codes as the converters write them: 1 blue, 2 red, 4 green.
    for (std::size_t k = 0; k < 8 * c.plane_bytes; ++k) {
      const unsigned code = k % 8;
      const auto bit = static_cast<std::uint8_t>(0x80 >> (k % 8));
      if (code & 2) red[k / 8] |= bit;
      if (code & 4) green[k / 8] |= bit;
      if (code & 1) blue[k / 8] |= bit;
    }
  } else {
    Random random(c.plane_bytes);
    fill_random(red, random);
    fill_random(green, random);
    fill_random(blue, random);
  }
  fs::create_directory(folder);
  write_file(folder / "RED", red);
  write_file(folder / "GREEN", green);
  write_file(folder / "BLUE", blue);
}

TEST_F(Sepview, PpmShowsEveryPixelOfThePlanes) {
  for (const PlaneCase& c : plane_cases()) {
    Bytes red, green, blue;
    make_planes(dir_ / "cases", c, red, green, blue);
    for (const std::size_t width : c.widths) {
      const std::string where = c.name + ", width " + std::to_string(width);
      const Bytes expected = ppm(ppm_header(width, 8 * c.plane_bytes),
                                 model_rgb(red, green, blue, width));
      const RunResult to_stdout =
          sepview({"-w", std::to_string(width), "-dcases"});
      ASSERT_EQ(to_stdout.status, 0) << where << ": " << to_stdout.err;
      EXPECT_TRUE(Bytes(to_stdout.out.begin(), to_stdout.out.end()) == expected)
          << where;
      const RunResult to_file =
          sepview({"-w", std::to_string(width), "-dcases", "-o", "out.ppm"});
      ASSERT_EQ(to_file.status, 0) << where << ": " << to_file.err;
      EXPECT_TRUE(read_file(dir_ / "out.ppm") == expected) << where;
    }
    fs::remove_all(dir_ / "cases");
  }
}

#if SEP_HAVE_PNG
// Decodes a PNG with libpng's simplified API into 8-bit RGB.
Bytes decode_png(const fs::path& path, png_uint_32& width,
                 png_uint_32& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    return {};
  }
  width = image.width;
  height = image.height;
  return rgb;
}

// The extension chooses PNG whatever its case.
TEST_F(Sepview, APngDecodesToTheSamePixels) {
  for (const char* name : {"picture.png", "picture.PNG", "picture.Png"}) {
    const RunResult run = sepview({"-w5", "-dplanes", "-o", name});
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    png_uint_32 width = 0, height = 0;
    EXPECT_EQ(decode_png(dir_ / name, width, height), expected_rgb()) << name;
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 4u);
  }
}
// A PNG is a 4-bit palette of the eight plane colors, and decodes to the
// pixels of the PPM of the same planes.
TEST_F(Sepview, APngHoldsThePixelsOfThePpm) {
  for (const PlaneCase& c : plane_cases()) {
    Bytes red, green, blue;
    make_planes(dir_ / "cases", c, red, green, blue);
    for (const std::size_t width : c.widths) {
      const std::string where = c.name + ", width " + std::to_string(width);
      const std::vector<std::string> common = {"-w", std::to_string(width),
                                               "-dcases", "-o"};
      std::vector<std::string> to_png = common, to_ppm = common;
      to_png.push_back("out.png");
      to_ppm.push_back("out.ppm");
      const RunResult png_run = sepview(to_png);
      ASSERT_EQ(png_run.status, 0) << where << ": " << png_run.err;
      const RunResult ppm_run = sepview(to_ppm);
      ASSERT_EQ(ppm_run.status, 0) << where << ": " << ppm_run.err;

      const Bytes png = read_file(dir_ / "out.png");
      ASSERT_GT(png.size(), 26u) << where;
      EXPECT_EQ(png[24], 4) << where << ": bit depth";
      EXPECT_EQ(png[25], PNG_COLOR_TYPE_PALETTE) << where << ": color type";
      png_uint_32 png_width = 0, png_height = 0;
      const Bytes decoded = decode_png(dir_ / "out.png", png_width, png_height);
      const std::string header = ppm_header(width, 8 * c.plane_bytes);
      EXPECT_EQ(png_width, width) << where;
      EXPECT_EQ(png_height, (8 * c.plane_bytes + width - 1) / width) << where;
      EXPECT_TRUE(ppm(header, decoded) == read_file(dir_ / "out.ppm")) << where;
      EXPECT_TRUE(decoded == model_rgb(red, green, blue, width)) << where;
    }
    fs::remove_all(dir_ / "cases");
  }
}
#else
TEST_F(Sepview, APngNeedsPngSupport) {
  for (const char* name : {"picture.png", "picture.PNG"}) {
    const RunResult run = sepview({"-w5", "-dplanes", "-o", name});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "sepview: this sepview was built without PNG support; can't "
              "write " +
                  std::string(name) + "\n");
  }
}
#endif

// "-o -" is standard output, as the picture's default; a file of that name
// is "./-".
TEST_F(Sepview, DashIsStandardOutput) {
  const Bytes expected = ppm("P6\n5 4\n255\n", expected_rgb());
  const RunResult run = sepview({"-w5", "-dplanes", "-o", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), expected);
  EXPECT_FALSE(fs::exists(dir_ / "-"));

  const RunResult file = sepview({"-w5", "-dplanes", "-o", "./-"});
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(file.out, "");
  EXPECT_EQ(read_file(dir_ / "-"), expected);
}

// Binary PPM is refused on a terminal, as gzip refuses compressed data; a
// file named by -o is written whatever standard output is.
TEST_F(Sepview, RefusesToWriteAPictureToATerminal) {
  Terminal terminal;
  RunOptions to_terminal;
  to_terminal.stdout_path = terminal.path();
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"-dplanes"}, {"-dplanes", "-o", "-"}}) {
    const RunResult run = sepview(arguments, to_terminal);
    const std::string where = ::testing::PrintToString(arguments);
    EXPECT_EQ(run.status, 1) << where;
    EXPECT_EQ(run.err,
              "sepview: won't write a picture to a terminal; give -o FILE or "
              "redirect standard output\n")
        << where;
    EXPECT_EQ(terminal.received().size(), 0u) << where;
  }
  const RunResult file =
      sepview({"-w5", "-dplanes", "-o", "out.ppm"}, to_terminal);
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(read_file(dir_ / "out.ppm"), ppm("P6\n5 4\n255\n", expected_rgb()));
  EXPECT_EQ(terminal.received().size(), 0u);
}

TEST_F(Sepview, ErrorsNameTheFile) {
  fs::create_directory(dir_ / "short");
  write_file(dir_ / "short" / "RED", kRed);
  write_file(dir_ / "short" / "GREEN", {1});
  write_file(dir_ / "short" / "BLUE", kBlue);
  fs::create_directory(dir_ / "missing");
  write_file(dir_ / "missing" / "RED", kRed);
  fs::create_directory(dir_ / "folder");
  for (const char* plane : {"RED", "GREEN", "BLUE"}) {
    fs::create_directory(dir_ / "folder" / plane);
  }
  // One folder among plane files, and a device: no plane file, whatever
  // length it has.
  fs::create_directory(dir_ / "one_folder");
  fs::create_directory(dir_ / "one_folder" / "RED");
  write_file(dir_ / "one_folder" / "GREEN", kGreen);
  write_file(dir_ / "one_folder" / "BLUE", kBlue);
  fs::create_directory(dir_ / "device");
  fs::create_symlink("/dev/null", dir_ / "device" / "RED");
  write_file(dir_ / "device" / "GREEN", {});
  write_file(dir_ / "device" / "BLUE", {});
  fs::create_directory(dir_ / "empty");
  for (const char* plane : {"RED", "GREEN", "BLUE"}) {
    write_file(dir_ / "empty" / plane, {});
  }
  // A pipe with no writer, which a plain open would wait on for ever.
  fs::create_directory(dir_ / "fifo");
  write_file(dir_ / "fifo" / "RED", kRed);
  ASSERT_EQ(::mkfifo((dir_ / "fifo" / "GREEN").c_str(), 0644), 0);
  write_file(dir_ / "fifo" / "BLUE", kBlue);
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
    {{"-dmissing", "-ox.ppm"},
     "sepview: can't open plane file missing/GREEN: No such file or "
     "directory\n"},
    {{"-dnowhere"},
     "sepview: can't open plane file nowhere/RED: No such file or "
     "directory\n"},
    {{"-dfolder"},
     "sepview: can't read plane file folder/RED: not a regular file\n"},
    {{"-done_folder"},
     "sepview: can't read plane file one_folder/RED: not a regular file\n"},
    {{"-ddevice"},
     "sepview: can't read plane file device/RED: not a regular file\n"},
    {{"-dfifo"},
     "sepview: can't read plane file fifo/GREEN: not a regular file\n"},
    {{"-dshort"},
     "sepview: plane files short/RED and short/GREEN differ in length\n"},
    {{"-dempty"}, "sepview: the plane files in empty are empty\n"},
    {{"-dplanes", "-onowhere/x.ppm"},
     "sepview: can't write nowhere/x.ppm: No such file or directory\n"},
    {{"-dplanes", "-o/dev/full"},
     "sepview: can't write /dev/full: No space left on device\n"},
    {{"-dplanes", "-oplanes/GREEN"},
     "sepview: output planes/GREEN is also a plane file\n"},
#if SEP_HAVE_PNG
    {{"-dplanes", "-onowhere/x.png"},
     "sepview: can't write nowhere/x.png: No such file or directory\n"},
    {{"-dplanes", "-o/dev/full.png"},
     "sepview: can't write /dev/full.png: No space left on device\n"},
#endif
  };
#if SEP_HAVE_PNG
  fs::create_symlink("/dev/full", dir_ / "dev-full.png");
#endif
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    std::string err = c.err;
    // /dev/full has no .png name of its own; a link gives it one.
    if (arguments.back() == "-o/dev/full.png") {
      arguments.back() = "-odev-full.png";
      err = "sepview: can't write dev-full.png: No space left on device\n";
    }
    RunOptions quick;
    quick.timeout_seconds = 20;
    const RunResult run = sepview(arguments, quick);
    const std::string where = ::testing::PrintToString(arguments);
    EXPECT_FALSE(run.timed_out) << where;
    EXPECT_EQ(run.status, 1) << where;
    EXPECT_EQ(run.err, err) << where;
    EXPECT_EQ(run.out, "") << where;
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.ppm")) << "made an output before failing";
  EXPECT_EQ(read_file(dir_ / "planes" / "GREEN"), kGreen);

  RunOptions full_stdout;
  full_stdout.stdout_path = "/dev/full";
  const RunResult run = sepview({"-dplanes"}, full_stdout);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "sepview: can't write standard output: No space left on device\n");
}

// The picture of three planes as a device shows them: code c in the
// device's color c (`device`: eight RGB triples in code order).
Bytes device_rgb(const Bytes& red, const Bytes& green, const Bytes& blue,
                 std::size_t width, const Bytes& device) {
  Bytes rgb = model_rgb(red, green, blue, width);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    const unsigned code = (rgb[i] ? 2 : 0) | (rgb[i + 1] ? 4 : 0) |
                          (rgb[i + 2] ? 1 : 0);
    for (unsigned c = 0; c < 3; ++c) rgb[i + c] = device[3 * code + c];
  }
  return rgb;
}

// -D shows each pixel in the device's color, in a PPM and a PNG alike, at
// widths that start rows at every bit of a plane byte: the LED panel
// examples/devices/ ships, whose colors these are.
TEST_F(Sepview, ADeviceShowsEachPixelInItsColor) {
  const Bytes led = {0,   0,   0,   0,   50,  215, 250, 28,  22,  250, 59,  216,
                     70,  240, 105, 70,  244, 234, 255, 241, 108, 255, 245, 235};
  const std::string device =
      (fs::path(EXAMPLES_DIR) / "devices" / "led-panel.gpl")
          .string();
  for (const PlaneCase& c : plane_cases()) {
    if (c.plane_bytes > 1000) continue;  // the ideal colors' test has them
    Bytes red, green, blue;
    make_planes(dir_ / "cases", c, red, green, blue);
    for (const std::size_t width : c.widths) {
      const std::string where = c.name + ", width " + std::to_string(width);
      const RunResult run = sepview(
          {"-w", std::to_string(width), "-dcases", "-D", device});
      ASSERT_EQ(run.status, 0) << where << ": " << run.err;
      const Bytes want = device_rgb(red, green, blue, width, led);
      EXPECT_TRUE(Bytes(run.out.begin(), run.out.end()) ==
                  ppm(ppm_header(width, 8 * c.plane_bytes), want))
          << where;
#if SEP_HAVE_PNG
      const RunResult png_run = sepview({"-w", std::to_string(width), "-dcases",
                                         "-D" + device, "-o", "out.png"});
      ASSERT_EQ(png_run.status, 0) << where << ": " << png_run.err;
      png_uint_32 png_width = 0, png_height = 0;
      EXPECT_TRUE(decode_png(dir_ / "out.png", png_width, png_height) == want)
          << where;
#endif
    }
    fs::remove_all(dir_ / "cases");
  }
}

// A DEVICE that is not one: one line naming it, status 1, no picture
// written and an old one kept.
TEST_F(Sepview, ABadDeviceWritesNothing) {
  write_text(dir_ / "one", "255 0 0\n");
  write_text(dir_ / "nine", std::string("0 0 0\n") + "0 0 255\n255 0 0\n" +
                                "255 0 255\n0 255 0\n0 255 255\n" +
                                "255 255 0\n255 255 255\n9 9 9\n");
  std::string flat;
  for (int i = 0; i < 8; ++i) flat += i % 2 ? "255 255 255\n" : "0 0 0\n";
  write_text(dir_ / "flat", flat);
  using namespace std::string_literals;
  write_text(dir_ / "photo", "\xFF\xD8\xFF\xE0\0\x10JFIF"s);
  write_text(dir_ / "typo", "0 0 0\n0 0 2555\n");
  write_text(dir_ / "old.ppm", "old");
  const struct {
    std::string device, err;
  } cases[] = {
      {"nowhere", "sepview: can't read nowhere: No such file or directory\n"},
      {"photo",
       "sepview: photo: a JPEG picture, not a palette; sepindex makes a "
       "palette from a picture\n"},
      {"typo",
       "sepview: typo:2: not a color: R G B from 0 to 255, RRGGBB or "
       "#RRGGBB\n"},
      {"one", "sepview: one: a device's palette holds eight colors, not 1\n"},
      {"nine", "sepview: nine: a device's palette holds eight colors, not 9\n"},
      {"flat",
       "sepview: flat: its eight colors span no volume (flat or all alike), "
       "not a device's\n"},
  };
  for (const auto& c : cases) {
    for (const char* output : {"-onew.ppm", "-oold.ppm"}) {
      const RunResult run = sepview({"-dplanes", "-D", c.device, output});
      EXPECT_EQ(run.status, 1) << c.device;
      EXPECT_EQ(run.err, c.err) << c.device;
      EXPECT_EQ(run.out, "") << c.device;
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "new.ppm"));
  EXPECT_EQ(read_text(dir_ / "old.ppm"), "old");
}

TEST_F(Sepview, UsageAndUsageErrors) {
  const RunResult help = sepview({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(kUsage)) << help.out;
  EXPECT_EQ(help.err, "");

  const struct {
    std::vector<std::string> arguments;
    std::string first_line;
  } cases[] = {
      {{"-w0"}, "sepview: invalid width: 0\n"},
      {{"-w", "x"}, "sepview: invalid width: x\n"},
      {{"-w5x"}, "sepview: invalid width: 5x\n"},
      {{"-w-5"}, "sepview: invalid width: -5\n"},
      {{"-w1000001"}, "sepview: invalid width: 1000001\n"},
      {{"-w99999999999999999999"},
       "sepview: invalid width: 99999999999999999999\n"},
      {{"-H0"}, "sepview: invalid height: 0\n"},
      {{"-H", "x"}, "sepview: invalid height: x\n"},
      {{"-H2147483648"}, "sepview: invalid height: 2147483648\n"},
      {{"planes"}, "sepview: unexpected argument: planes\n"},
      {{"-dplanes", "extra", "-w5"}, "sepview: unexpected argument: extra\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = sepview(c.arguments);
    const std::string where = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, 2) << where;
    EXPECT_EQ(run.out, "") << where;
    EXPECT_EQ(run.err, c.first_line + kUsage) << where;
  }
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-q"}, {"-w"}, {"-H"}, {"-o"}}) {
    const RunResult run = sepview(arguments);
    EXPECT_EQ(run.status, 2) << arguments[0];
    EXPECT_TRUE(run.err.ends_with(kUsage)) << run.err;
    EXPECT_NE(run.err, kUsage) << "getopt said nothing of what was wrong";
  }
}

}  // namespace
}  // namespace tests

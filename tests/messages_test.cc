// Every message that a program writes, as a template with {PLACEHOLDER}s,
// checked two ways: each manual page's DIAGNOSTICS lists exactly its
// program's, and a real run of the built program writes each one, word for
// word, with the stream and exit status given. A message added, changed or
// dropped anywhere fails here until both agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "documented_messages.h"
#include "format_encoders.h"
#include "picture/failure.h"
#include "test_support.h"
#include "view/view.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

// Where a message is written only by a build without its library, which
// CI builds and tests too.
constexpr const char* kBuildWithout = "a build without the library";
// Where a message is written only by a build with its library.
constexpr const char* kBuildWith = "a build with the library";

// Makes files in a run's folder.
using Prepare = std::function<void(const fs::path& dir)>;

// Where a run's standard output goes: captured, /dev/full, a terminal,
// appended to planes/GREEN, or appended to RED in the run's folder.
enum class Output { captured, full, terminal, plane, plane_here };

// The tables below fill this by position, so a field inserted in the middle shifts the values of
// the entries that go on past it, and a new field belongs at the end with a default. Setting
// `made_by` makes the run test ignore the run's settings, and `run_elsewhere` makes it skip the
// entry; `made_by` is looked at first. The manual page test reads `text`, `stream` and `status`
// whatever those two hold, so these must be right even for an entry that is never run here.
struct Message {
  // Serves as the key when a manual page is compared, so one program's list must not hold the same
  // text twice: the later entry would replace the earlier one in the map. Placeholder names count
  // there too, which makes {DEVICE} and {PALETTE} lines different messages.
  std::string text;  // as the manual pages give it
  Stream stream;
  // A status of 2 also says what follows the message: the run test then wants the usage after it,
  // and with another status nothing more on that stream.
  int status;  // of the run below
  // A run that writes it, in a folder of the program's common files.
  std::vector<std::string> arguments;
  // One value for each placeholder in the order they stand, not one for each name. A name used
  // twice needs its value twice, as in {"two", "2", "2"} for a text with {PALETTE}, {N} and {N}.
  std::vector<std::string> values;  // the run's words for the placeholders
  // Runs after the program's common files are made, in the same folder. An empty function, which
  // is what {} in the tables gives, means that nothing more is needed.
  Prepare prepare = nullptr;        // files beyond those
  // Two of the choices lean on files: Output::plane on the planes/GREEN that sepview_files makes,
  // and Output::plane_here on a RED that the entry's own `prepare` makes.
  Output output = Output::captured;
  // Whether the run's first allocation fails (tests/fault_injection.cc).
  bool out_of_memory = false;
  // What the run writes on the other stream, whole.
  std::string beside = "";
  // When no run can write it here: the line as the program's code makes it
  // from the `values`...
  std::function<base::Status()> made_by = nullptr;
  // ...or, failing that, the test that runs it, or the build that can (one
  // without the library, which CI builds and tests too).
  const char* run_elsewhere = nullptr;
};

// A group of programs that share one list of messages. The list is compared with the page of each
// name and run with each path, so a message that just one of two grouped programs writes cannot go
// in it.
struct Programs {
  // Names of manual pages without the ".1". They and `paths` are walked by different tests and are
  // not paired by index, but a program has to stand in both to be checked both ways.
  std::vector<std::string> names;
  std::vector<std::string> paths;
  // Called without a test for null before each run, unlike Message::prepare, so a group has to
  // name a function here.
  void (*common)(const fs::path& dir);
  std::vector<Message> messages;
};

// The first list is taken by value, so the caller's own vector stays as it was until the result is
// assigned to it. The calls below build a program's list by chaining this over the shared
// complaints.
std::vector<Message> with(std::vector<Message> messages,
                          const std::vector<Message>& more) {
  messages.insert(messages.end(), more.begin(), more.end());
  return messages;
}

// Byte i holds i modulo 256, so longer contents repeat: byte 256 is 0 again and byte 300 is 44.
// The result is the same on each call, and a size of 0 gives no bytes.
Bytes counting(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// These names are the ones that converter_messages passes with -c and -p. "empty" gives the run
// that reads 0 colors, the 9 bytes of "uneven" the one that does not come out even, and "folder"
// can be opened but not read, which separates the "Can't read" line from the "Can't open" line. No
// plane file is made here, so an entry that needs RED, GREEN or BLUE in place makes it in its
// `prepare`.
void converter_files(const fs::path& dir) {
  write_file(dir / "COLORMAP", counting(256));
  write_file(dir / "BIGCOLOR", counting(512));
  write_file(dir / "FRACTAL.DAT", counting(16));
  write_file(dir / "uneven", counting(9));
  write_file(dir / "empty", {});
  fs::create_directory(dir / "folder");
}

// Declared ahead of its definition because sepview_files calls it: sepview and sepindex take the
// same palette files through -D as sepmap takes as its PALETTE.
void sepmap_files(const fs::path& dir);

// Each folder breaks one thing, and "planes" breaks none. Its planes hold 2 bytes, or 16 pixels,
// each, so the run with -w5 -H5, which asks for 25, meets their end.
void sepview_files(const fs::path& dir) {
  const std::map<std::string, std::vector<Bytes>> folders = {
      {"planes", {{1, 2}, {3, 4}, {5, 6}}},
      {"short", {{1, 2}, {3}, {5, 6}}},
      {"empty", {{}, {}, {}}},
  };
  // The three entries are RED, GREEN and BLUE in that order. In "short" GREEN is the one that is a
  // byte shorter, which is why the expected message names short/RED and short/GREEN.
  for (const auto& [folder, planes] : folders) {
    fs::create_directory(dir / folder);
    write_file(dir / folder / "RED", planes[0]);
    write_file(dir / folder / "GREEN", planes[1]);
    write_file(dir / folder / "BLUE", planes[2]);
  }
  for (const char* plane : {"RED", "GREEN", "BLUE"}) {
    fs::create_directories(dir / "folder" / plane);  // opens; reads fail
  }
  // The palettes land beside the plane folders, so no palette may be called "planes", "short",
  // "empty" or "folder": a file cannot be written where a folder stands.
  sepmap_files(dir);  // palettes, for -D
}

// Most of these files hold one mistake each, and the line it stands on is the {LINE} or the fixed
// number in the message tables. Moving a line here means changing the value there, for sepmap's
// own list and for the DEVICE list that sepview and sepindex share.
void sepmap_files(const fs::path& dir) {
  const auto colors = [](int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += std::to_string(i % 256) + " 0 0\n";
    return lines;
  };
  // The counts sit on the edges of sepmap's notes about missing colors: 256 leaves no index over,
  // 255 leaves the single index 255, 2 leaves a range, and 1 needs the singular "1 color". "full"
  // is also the palette for runs that must fail for some other reason.
  write_text(dir / "full", colors(256));
  write_text(dir / "many", colors(257));
  write_text(dir / "most", colors(255));
  write_text(dir / "two", colors(2));
  write_text(dir / "one", colors(1));
  write_text(dir / "none", "# no color\n");
  write_text(dir / "gimp", "GIMP Palette\nnot a color\n");
  write_text(dir / "plain", "1 2 3\nnope\n");
  write_text(dir / "typo", "#FF0000\n#00FF0\n");
  write_text(dir / "paint", "; Paint.NET\nFF010203\nzz\n");
  write_text(dir / "version", "JASC-PAL\n0200\n");
  write_text(dir / "count", "JASC-PAL\n0100\n300\n");
  write_text(dir / "listed", "JASC-PAL\n0100\n2\n1 2 3\n");
  // An Adobe color table, told by its control bytes, counting 300 colors.
  Bytes table = counting(768);
  // The count is big-endian: 0x01 and 0x2C make 256 + 44 = 300. With the two bytes of transparent
  // index after it, the file is 768 + 4 = 772 bytes long, a length at which a color table has a
  // count.
  table.insert(table.end(), {0x01, 0x2C, 0xFF, 0xFF});
  write_file(dir / "table", table);
  std::string flat;
  // Four reds and four greens in turn: eight colors, so the count is what a device needs and the
  // complaint about the number does not apply. Being of two kinds only, they lie on one line and
  // span no volume.
  for (int i = 0; i < 8; ++i) flat += i % 2 ? "255 0 0\n" : "0 255 0\n";
  write_text(dir / "flat", flat);
}

void sepindex_files(const fs::path& dir) {
  // 512 x 1, half black and half white: no note about the width.
  const std::string header = "P5 512 1 1\n";
  // The newline that ends the header is the one blank a binary PNM has before its samples, so the
  // 512 bytes added next are the whole row. Their values 0 and 1 are black and white because the
  // header's largest sample is 1.
  Bytes wide(header.begin(), header.end());
  wide.insert(wide.end(), 256, 0);
  wide.insert(wide.end(), 256, 1);
  write_file(dir / "wide.pgm", wide);
  // 4 x 1: the note about the width.
  write_text(dir / "narrow.pgm", "P2 4 1 1 0 1 0 1\n");
  // Each of these PNM files fails at a different stage: "text" has no known signature, short.ppm
  // promises 100 x 100 x 3 = 30000 bytes and holds 3, header.ppm has a width of 0, and data.pgm
  // has a sample of 9 where 3 is the largest.
  write_text(dir / "text", "not a picture\n");
  write_text(dir / "short.ppm", "P6\n100 100\n255\nabc");
  write_text(dir / "header.ppm", "P6\n0 1\n255\n");
  write_text(dir / "data.pgm", "P2\n2 1\n3\n1 9\n");
  // 20000 x 20000 is 400000000 pixels, above the limit of 268435456. The file stops after its
  // header, so the run gets the message about the size only if the size is looked at before the
  // missing samples are.
  write_text(dir / "huge.ppm", "P6\n20000 20000\n255\n");
  // A PNG signature, then an IHDR whose CRC is wrong.
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0,
                     13,   'I', 'H', 'D', 'R',  0,    0,    0,    1, 0, 0,
                     0,    1,   8,   2,   0,    0,    0,    0,    0, 0, 0};
  write_file(dir / "crc.png", png);
  // A BMP of a kind not read, and one whose planes are wrong.
  BmpPicture bmp;
  // One pixel, with its row filled up to the four bytes that BMP rows are a multiple of. The same
  // object is encoded twice below, with just the header size changed in between.
  bmp.width = 1;
  bmp.height = 1;
  bmp.raster = {1, 2, 3, 0};
  bmp.header = 12;
  write_file(dir / "os2.bmp", encode_bmp(bmp));
  bmp.header = 40;
  Bytes planes = encode_bmp(bmp);
  // In a BMP the file header takes 14 bytes, and the count of planes stands 12 bytes into the
  // 40-byte header after it, so byte 26 is its low byte. The format wants 1 there. The change is
  // made after encoding, on the finished bytes.
  planes[26] = 2;
  write_file(dir / "planes.bmp", planes);
  // A GIF whose screen is followed by no known record.
  write_file(dir / "record.gif",
             {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0});
  // A WebP whose lossless data has no signature.
  write_file(dir / "signature.webp",
             {'R', 'I', 'F', 'F', 18, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8',
              'L', 5, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // A JPEG's start, a marker without data (TEM), then two bytes before the
  // end's marker.
  write_file(dir / "extra.jpg",
             {0xFF, 0xD8, 0xFF, 0x01, 0x12, 0x34, 0xFF, 0xD9});
  // A TIFF directory of one tag, the image width: libtiff misses the
  // rest.
  write_file(dir / "notags.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0, 1, 3,
                                  0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0});
  // HEIC and AVIF files of an ftyp box and nothing else.
  write_file(dir / "bare.heic", {0, 0, 0, 16, 'f', 't', 'y', 'p', 'h', 'e',
                                 'i', 'c', 0, 0, 0, 0});
  // The same box as in bare.heic under another brand. A build with libheif makes the file but runs
  // nothing on it; one without needs it, to show that the message names AVIF and not HEIC.
  write_file(dir / "bare.avif", {0, 0, 0, 16, 'f', 't', 'y', 'p', 'a', 'v',
                                 'i', 'f', 0, 0, 0, 0});
  // The two bytes that a bare JPEG XL codestream begins with, and nothing to decode. It is for the
  // build without libjxl, which has to know the format to say that its support is missing.
  write_file(dir / "bare.jxl", {0xFF, 0x0A, 0, 0});
#if SEP_HAVE_JXL
  // Damaged after its header: libjxl prints its own complaints of it.
  JxlPicture jxl;
  jxl.width = jxl.height = 16;
  jxl.samples.assign(16 * 16 * 3, 90);
  Bytes damaged = encode_jxl(jxl);
  // The first 20 bytes stay, so that the file is still known as JPEG XL and the decoder gets as
  // far as the damage; the last 4 stay as well. The encoded picture must be at least 24 bytes
  // long, or the range would run backwards.
  std::fill(damaged.begin() + 20, damaged.end() - 4, 0xFF);
  write_file(dir / "damaged.jxl", damaged);
#endif
#if SEP_HAVE_HEIF
  // 512 x 2 gray pixels (no note) in BT.2020's primaries and PQ's curve.
  HeifPicture pq;
  // The row of 512 keeps the width note away, which matters because nothing may follow the message
  // under test on standard error. The picture is still indexed, with status 0, so its size and its
  // one color are expected on standard output.
  pq.avif = true;
  pq.width = 512;
  pq.height = 2;
  pq.quality = 100;
  pq.primaries = 9;
  pq.transfer = 16;
  pq.samples.assign(512 * 2 * 3, 128);
  write_file(dir / "pq.avif", encode_heif(pq));
#endif
#if SEP_HAVE_JPEG
  // 512 x 1 gray pixels (no note), with a profile no one can read.
  JpegPicture profiled;
  profiled.width = 512;
  profiled.height = 1;
  profiled.components = 3;
  profiled.samples = Bytes(512 * 3, 128);
  // 200 bytes of value 7 are no ICC profile, yet the JPEG carries them as one. One file serves two
  // messages: a build with Little CMS cannot use the profile, and one without says that it has no
  // profile support. Either way the picture is read as sRGB and the run succeeds.
  profiled.icc = Bytes(200, 7);
  write_file(dir / "profile.jpg", encode_jpeg(profiled));
  // A progressive JPEG of 4:4:4 whose frame header claims 16384 x 16384
  // pixels, with bytes enough after its end for them.
  JpegPicture progressive;
  // Encoded as 8 x 8 and then changed in place, so no huge picture is ever compressed here. All
  // the same, the scans are real ones that a progressive encoder wrote.
  progressive.width = progressive.height = 8;
  progressive.samples = Bytes(8 * 8 * 3, 100);
  progressive.progressive = true;
  Bytes held = encode_jpeg(progressive);
  // Looks for the start of a progressive frame, FF C2, from just after the two bytes of the file's
  // own start marker. The bound keeps i + 8, the last byte changed below, inside the data.
  for (std::size_t i = 2; i + 8 < held.size(); ++i) {
    if (held[i] == 0xFF && held[i + 1] == 0xC2) {
      // After the marker come two bytes of length and one of precision, so the height is at i + 5
      // and the width at i + 7, each two bytes with the high one first.
      for (const std::size_t at : {i + 5, i + 7}) {
        // 0x4000 is 16384, and 16384 x 16384 is 268435456, exactly the most pixels that sepindex
        // takes, so the general size limit lets the picture by. Three components of 16-bit
        // coefficients then need 1536 MiB, above the 1327 MiB in the expected message.
        held[at] = 0x40;
        held[at + 1] = 0;
      }
      break;
    }
  }
  held.resize(held.size() + (1 << 16), 0);
  write_file(dir / "held.jpg", held);
#endif
  // Longer than sepindex takes, and sparse.
  write_file(dir / "long", {});
  // One byte over 1 GiB, the smallest length to be refused. The empty file is written first
  // because resize_file needs one that exists, and growing it writes no data, so making it for
  // each sepindex run stays cheap.
  fs::resize_file(dir / "long", (std::uintmax_t{1} << 30) + 1);
  sepmap_files(dir);  // palettes, for -D
}

// A plane that cannot be opened: a folder, which binds root too.
Prepare folder_named(const char* name) {
  // The name may be a path, and the folders on the way are made too: "out/COLORMAP/inside" gives
  // the run an output folder "out" in which COLORMAP is already a folder with something in it. The
  // function keeps the pointer and not a copy of the text, so callers pass string literals.
  return [=](const fs::path& dir) { fs::create_directories(dir / name); };
}

// A plane that cannot be written.
Prepare link_to_full(const char* name) {
  // /dev/full can be opened and then fails each write for want of space, so the run gets past the
  // "Can't open" message to the "Can't write" one. Nothing called `name` may be in the folder yet,
  // since the link could not be made.
  return
      [=](const fs::path& dir) { fs::create_symlink("/dev/full", dir / name); };
}

// Used where what counts is that a file exists or how long it is, not what it holds: RED as a
// plane file that is there already, or "huge" at one byte over 1 MiB.
Prepare file_named(const char* name, std::size_t size) {
  return [=](const fs::path& dir) { write_file(dir / name, counting(size)); };
}

// clang-format off
std::vector<Message> converter_messages() {
  using enum Stream;
  // sepplain and sepdither both run this whole list, so an entry must hold for either one. That is
  // why the RED given as a mapfile has 512 bytes, as many as the larger of the two map files.
  // "-p./RED" spells the name differently from the plane file RED, so comparing names alone would
  // not find that they are the same file.
  return {
      {"Bad argument {ARG}", out, 0, {"extra"}, {"extra"}},
      {"Unknown switch {ARG} ignored", out, 0, {"--help"}, {"--help"}},
      {"Could only read {N} colors from colormap", err, 0, {"-cempty"}, {"0"}},
      {"File did not come out even!", err, 0, {"-puneven"}, {}},
      {"Can't open mapfile {NAME}!", err, 1, {"-cnowhere"}, {"nowhere"}},
      {"Can't read mapfile {NAME}!", err, 1, {"-cfolder"}, {"folder"}},
      {"Can't open picture file {NAME}!", err, 1, {"-pnowhere"}, {"nowhere"}},
      // Its own memory at address 0, which reads fail with EIO.
      {"Can't read picture file {NAME}!", err, 1, {"-p/proc/self/mem"},
       {"/proc/self/mem"}},
      {"Picture file {NAME} is also a plane file!", err, 1, {"-p./RED"}, {"./RED"},
       file_named("RED", 0)},
      {"Mapfile {NAME} is also a plane file!", err, 1, {"-cRED"}, {"RED"},
       file_named("RED", 512)},
      {"Plane files {FIRST} and {SECOND} are the same file!", err, 1, {},
       {"RED", "GREEN"}, [](const fs::path& dir) {
         // A hard link gives one file two names. Neither name is a link to the other, so the run
         // has to recognize the file itself to report RED and GREEN as the same.
         write_file(dir / "RED", {});
         fs::create_hard_link(dir / "RED", dir / "GREEN");
       }},
      {"Standard output is also a plane file!", err, 1, {}, {},
       file_named("RED", 3), Output::plane_here},
      {"Standard error is also a plane file!", err, 1, {}, {}, {},
       Output::captured, false, "", nullptr,
       "reliability_test.cc, since it is written into the plane it names"},
      {"Can't split the picture: not enough memory", err, 1, {}, {}, {},
       Output::captured, true},
      {"Can't open red file RED!", err, 1, {}, {}, folder_named("RED")},
      {"Can't open blue file BLUE!", err, 1, {}, {}, folder_named("BLUE")},
      {"Can't open green file GREEN!", err, 1, {}, {}, folder_named("GREEN")},
      {"Can't write red file RED!", err, 1, {}, {}, link_to_full("RED")},
      {"Can't write blue file BLUE!", err, 1, {}, {}, link_to_full("BLUE")},
      {"Can't write green file GREEN!", err, 1, {}, {}, link_to_full("GREEN")},
  };
}

// 2^31 pixels in one column: sparse planes of 256 MiB.
void tall_planes(const fs::path& dir) {
  // At eight pixels to a byte, 2^28 bytes hold 2^31 pixels, so with -w1 the picture is 2147483648
  // rows tall, the {N} expected and one more than a signed 32-bit number can hold. The three
  // planes are equally long, or the run would stop at the message about lengths.
  fs::create_directory(dir / "tall");
  for (const char* plane : {"RED", "GREEN", "BLUE"}) {
    write_file(dir / "tall" / plane, {});
    fs::resize_file(dir / "tall" / plane, std::uintmax_t{1} << 28);
  }
}

// getopt's complaints, the same in every companion; `letter` is one of the
// program's options that takes a value.
std::vector<Message> option_complaints(const std::string& name, char letter) {
  using enum Stream;
  // -q and --quiet have to stay unknown to each program that uses this list, and `letter` has to
  // be an option with a value, given here as the last argument with none after it. The braces
  // around '-' and `letter` make one string of two characters: 'w' gives "-w". The last entry
  // expects the option's name without its "=1".
  return {
      {name + ": invalid option -- '{LETTER}'", err, 2, {"-q"}, {"q"}},
      {name + ": option requires an argument -- '{LETTER}'", err, 2,
       {{'-', letter}}, {{letter}}},
      {name + ": unrecognized option '{OPTION}'", err, 2, {"--quiet"}, {"--quiet"}},
      {name + ": option '{OPTION}' doesn't allow an argument", err, 2,
       {"--version=1"}, {"--version"}},
  };
}

// A run's arguments: `before`, -D `device`, then `after`.
std::vector<std::string> device_arguments(const std::vector<std::string>& before,
                                          const std::string& device,
                                          const std::vector<std::string>& after) {
  // The device is joined to its option as one argument. {"-e"}, "two" and {"wide.pgm"} become -e
  // -Dtwo wide.pgm, while sepview, with nothing after the device, gets -dplanes -Dtwo.
  std::vector<std::string> all = before;
  all.push_back("-D" + device);
  all.insert(all.end(), after.begin(), after.end());
  return all;
}

// The two lines of a DEVICE file of palette colors that are not a
// device's; `before` are the arguments a run gives before -D.
std::vector<Message> device_complaints(const std::string& name,
                                       const std::vector<std::string>& before,
                                       const std::vector<std::string>& after) {
  using enum Stream;
  const auto arguments = [&](const std::string& device) {
    return device_arguments(before, device, after);
  };
  // `before` and `after` have to make a run that would succeed without -D, so that the device is
  // the one thing wrong. The two files separate the checks: "two" has the wrong number of colors,
  // and "flat" has the right number but no volume.
  return {
      {name + ": {DEVICE}: a device's palette holds eight colors, not {N}", err,
       1, arguments("two"), {"two", "2"}},
      {name + ": {DEVICE}: its eight colors span no volume (flat or all "
       "alike), not a device's", err, 1, arguments("flat"), {"flat"}},
  };
}

// A DEVICE file that is no palette: the palette reader's lines, under the
// program's name; `before` and `after` as for device_complaints.
std::vector<Message> device_palette_messages(
    const std::string& name, const std::vector<std::string>& before,
    const std::vector<std::string>& after) {
  using enum Stream;
  const auto arguments = [&](const std::string& device) {
    return device_arguments(before, device, after);
  };
  // These match the palette lines in sepmap_messages, with {DEVICE} for {PALETTE} and another
  // program's name in front. A change to the palette reader's wording therefore has to be made in
  // both lists. The files come from sepmap_files, apart from logo.png and "huge", which their
  // entries make themselves.
  return {
      {name + ": {DEVICE} has no colors", err, 1, arguments("none"), {"none"}},
      {name + ": can't read {DEVICE}: {REASON}", err, 1, arguments("nowhere"),
       {"nowhere", "No such file or directory"}},
      {name + ": {DEVICE}:{LINE}: not three numbers from 0 to 255", err, 1,
       arguments("gimp"), {"gimp", "2"}},
      {name + ": {DEVICE}:{LINE}: not a color: R G B from 0 to 255, RRGGBB or "
       "#RRGGBB", err, 1, arguments("plain"), {"plain", "2"}},
      {name + ": {DEVICE}:{LINE}: {TEXT}: not six hex digits; a comment needs a "
       "blank after #", err, 1, arguments("typo"), {"typo", "2", "#00FF0"}},
      {name + ": {DEVICE}:{LINE}: not a color AARRGGBB", err, 1,
       arguments("paint"), {"paint", "3"}},
      {name + ": {DEVICE}:2: not JASC-PAL version 0100", err, 1,
       arguments("version"), {"version"}},
      {name + ": {DEVICE}:3: not a color count from 0 to 256", err, 1,
       arguments("count"), {"count"}},
      {name + ": {DEVICE}:3: the color count is {N} but the file lists {M}", err,
       1, arguments("listed"), {"listed", "2", "1"}},
      {name + ": {DEVICE}:{LINE}: more than 256 colors", err, 1,
       arguments("many"), {"many", "257"}},
      {name + ": {DEVICE}: Adobe color table with a color count of {N}, more "
       "than 256", err, 1, arguments("table"), {"table", "300"}},
      {name + ": {DEVICE}: a {FORMAT} picture, not a palette; sepindex makes a "
       "palette from a picture", err, 1, arguments("logo.png"),
       {"logo.png", "PNG"},
       [](const fs::path& dir) {
         // The length has to be given because the text holds zero bytes: without it the string
         // would end before the first one, after 8 bytes. All 12 are the PNG signature and the
         // length of the first chunk.
         write_text(dir / "logo.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\r", 12));
       }},
      {name + ": {DEVICE}: longer than 1 MiB, not a palette", err, 1,
       arguments("huge"), {"huge"}, file_named("huge", (1 << 20) + 1)},
  };
}

std::vector<Message> sepview_messages() {
  using enum Stream;
  // Entries that test something else still name -dplanes, the folder with nothing wrong in it. The
  // message about PNG support stands in both branches of the #if, since the manual page documents
  // it whichever way sepview was built; a text left out of one branch would make the page
  // comparison fail in that build.
  std::vector<Message> messages = {
      {"sepview: can't open plane file {NAME}: {REASON}", err, 1, {"-dnowhere"},
       {"nowhere/RED", "No such file or directory"}},
      {"sepview: can't read plane file {NAME}: {REASON}", err, 1, {"-dfolder"},
       {"folder/RED", "not a regular file"}},
      {"sepview: plane files {NAME} and {NAME} differ in length", err, 1, {"-dshort"},
       {"short/RED", "short/GREEN"}},
      {"sepview: the plane files in {DIR} are empty", err, 1, {"-dempty"}, {"empty"}},
      {"sepview: the plane files in {DIR} end before row {HEIGHT}", err, 1,
       {"-dplanes", "-w5", "-H5"}, {"planes", "5"}},
      {"sepview: output {FILE} is also a plane file", err, 1,
       {"-dplanes", "-oplanes/BLUE"}, {"planes/BLUE"}},
      {"sepview: standard output is also a plane file", err, 1, {"-dplanes"}, {}, {},
       Output::plane},
      {"sepview: can't write {FILE}: {REASON}", err, 1, {"-dplanes", "-o/dev/full"},
       {"/dev/full", "No space left on device"}},
      {"sepview: can't write standard output: {REASON}", err, 1, {"-dplanes"},
       {"No space left on device"}, {}, Output::full},
      {"sepview: won't write a picture to a terminal; give -o FILE or redirect "
       "standard output", err, 1, {"-dplanes"}, {}, {}, Output::terminal},
      {"sepview: a picture {N} rows tall is too tall; give a larger width", err, 1,
       {"-w1", "-dtall"}, {"2147483648"}, tall_planes},
#if SEP_HAVE_PNG
      {"sepview: this sepview was built without PNG support; can't write {FILE}",
       err, 1, {}, {}, {}, Output::captured, false, "", nullptr, kBuildWithout},
#else
      {"sepview: this sepview was built without PNG support; can't write {FILE}",
       err, 1, {"-dplanes", "-ox.png"}, {"x.png"}},
#endif
      // libpng fails of itself only when memory runs out.
      {"sepview: can't encode the PNG picture", err, 1, {}, {}, {},
       Output::captured, false, "", view::cant_encode_png},
      {"sepview: not enough memory", err, 1, {"-dplanes"}, {}, {},
       Output::captured, true},
      {"sepview: invalid width: {W}", err, 2, {"-w0"}, {"0"}},
      {"sepview: invalid height: {H}", err, 2, {"-Hx"}, {"x"}},
      {"sepview: unexpected argument: {ARG}", err, 2, {"extra"}, {"extra"}},
  };
  // sepview gets its planes from -dplanes before the device and needs no argument after it, so the
  // device is all that these runs can complain of.
  messages = with(messages, device_complaints("sepview", {"-dplanes"}, {}));
  messages = with(messages, device_palette_messages("sepview", {"-dplanes"}, {}));
  return with(messages, option_complaints("sepview", 'w'));
}

std::vector<Message> sepmap_messages() {
  using enum Stream;
  // The palette lines are written out here for {PALETTE}, so device_palette_messages is not added
  // for sepmap as it is for the other two. The notes come with status 0: a palette of fewer than
  // 256 colors is used, and the indices beyond it get code 0.
  std::vector<Message> messages = {
      {"sepmap: note: {PALETTE} has {N} colors; indices {N} to 255 get code 0",
       err, 0, {"two"}, {"two", "2", "2"}},
      {"sepmap: note: {PALETTE} has 1 color; indices 1 to 255 get code 0",
       err, 0, {"one"}, {"one"}},
      {"sepmap: note: {PALETTE} has 255 colors; index 255 gets code 0",
       err, 0, {"most"}, {"most"}},
      {"sepmap: {PALETTE} has no colors", err, 1, {"none"}, {"none"}},
      {"sepmap: can't read {PALETTE}: {REASON}", err, 1, {"nowhere"},
       {"nowhere", "No such file or directory"}},
      {"sepmap: {PALETTE}:{LINE}: not three numbers from 0 to 255", err, 1, {"gimp"},
       {"gimp", "2"}},
      {"sepmap: {PALETTE}:{LINE}: not a color: R G B from 0 to 255, RRGGBB or #RRGGBB",
       err, 1, {"plain"}, {"plain", "2"}},
      {"sepmap: {PALETTE}:{LINE}: {TEXT}: not six hex digits; a comment needs a blank "
       "after #", err, 1, {"typo"}, {"typo", "2", "#00FF0"}},
      {"sepmap: {PALETTE}:{LINE}: not a color AARRGGBB", err, 1, {"paint"},
       {"paint", "3"}},
      {"sepmap: {PALETTE}:2: not JASC-PAL version 0100", err, 1, {"version"},
       {"version"}},
      {"sepmap: {PALETTE}:3: not a color count from 0 to 256", err, 1, {"count"},
       {"count"}},
      {"sepmap: {PALETTE}:3: the color count is {N} but the file lists {M}", err, 1,
       {"listed"}, {"listed", "2", "1"}},
      {"sepmap: {PALETTE}:{LINE}: more than 256 colors", err, 1, {"many"},
       {"many", "257"}},
      {"sepmap: {PALETTE}: Adobe color table with a color count of {N}, more than 256",
       err, 1, {"table"}, {"table", "300"}},
      {"sepmap: {PALETTE}: a {FORMAT} picture, not a palette; sepindex makes a "
       "palette from a picture", err, 1, {"logo.png"}, {"logo.png", "PNG"},
       [](const fs::path& dir) {
         write_text(dir / "logo.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\r", 12));
       }},
      {"sepmap: {PALETTE}: longer than 1 MiB, not a palette", err, 1, {"huge"}, {"huge"},
       file_named("huge", (1 << 20) + 1)},
      {"sepmap: can't write {DIR}/BIGCOLOR: {REASON}", err, 1, {"-dnowhere", "full"},
       {"nowhere", "No such file or directory"}},
      {"sepmap: can't write {DIR}/COLORMAP: {REASON}", err, 1, {"-dout", "full"},
       {"out", "not a regular file"}, folder_named("out/COLORMAP/inside")},
      {"sepmap: not enough memory", err, 1, {"full"}, {}, {}, Output::captured,
       true},
      {"sepmap: can't write standard output: {REASON}", err, 1, {"--help"},
       {"No space left on device"}, {}, Output::full},
      {"sepmap: no palette given", err, 2, {}, {}},
      {"sepmap: more than one palette given", err, 2, {"full", "one"}, {}},
      {"sepmap: DEVICE and PALETTE can't both be standard input", err, 2,
       {"-D-", "-"}, {}},
  };
  // "full" follows the device because sepmap must also have a PALETTE, and one with 256 colors
  // causes no note of its own.
  messages = with(messages, device_complaints("sepmap", {}, {"full"}));
  return with(messages, option_complaints("sepmap", 'd'));
}
std::vector<Message> sepindex_messages() {
  using enum Stream;
  // A run that succeeds writes its size and colors on standard output and its notes on standard
  // error, so the entries for notes give that line as `beside`. wide.pgm causes no note and serves
  // where another message is tested. Each #if below lists the same texts in its branches and
  // changes only how they are checked, because the manual page is the same for all builds; a new
  // message about a library has to go into each branch.
  std::vector<Message> messages = {
      {"width {W}, height {H}, {N} colors", out, 0, {"wide.pgm"}, {"512", "1", "2"}},
      {"width {W}, height {H}, 1 color", out, 0, {"-n1", "wide.pgm"}, {"512", "1"}},
      {"sepindex: note: rows are {W} pixels wide; sepdither's checkerboard is made "
       "for rows of 512 (-s 512 scales them, -w 512 crops or pads them)", err, 0,
       {"narrow.pgm"}, {"4"}, {}, Output::captured, false,
       "width 4, height 1, 2 colors\n"},
      {"sepindex: note: rows are 1 pixel wide; sepdither's checkerboard is made "
       "for rows of 512 (-s 512 scales them, -w 512 crops or pads them)", err, 0,
       {"-w1", "narrow.pgm"}, {}, {}, Output::captured, false,
       "width 1, height 1, 1 color\n"},
      {"sepindex: note: rows are {W} pixels wide; sepdither's checkerboard is made "
       "for rows of 512 (-e needs none), and sepview needs -w {W} to show them",
       err, 0, {"-s", "4x1", "narrow.pgm"}, {"4", "4"}, {}, Output::captured,
       false, "width 4, height 1, 2 colors\n"},
      {"sepindex: note: rows are 1 pixel wide; sepdither's checkerboard is made "
       "for rows of 512 (-e needs none), and sepview needs -w 1 to show them",
       err, 0, {"-s", "1x1", "narrow.pgm"}, {}, {}, Output::captured, false,
       "width 1, height 1, 1 color\n"},
      {"sepindex: note: rows are {W} pixels wide; sepview needs -w {W} to show them "
       "(its default is 512)", err, 0, {"-e", "narrow.pgm"}, {"4", "4"}, {},
       Output::captured, false, "width 4, height 1, 8 colors\n"},
      {"sepindex: note: rows are 1 pixel wide; sepview needs -w 1 to show them "
       "(its default is 512)", err, 0, {"-e", "-w1", "narrow.pgm"}, {}, {},
       Output::captured, false, "width 1, height 1, 8 colors\n"},
      {"sepindex: can't read {IMAGE}: {REASON}", err, 1, {"nowhere"},
       {"nowhere", "No such file or directory"}},
      {"sepindex: {IMAGE}: not a PNG, JPEG, GIF, WebP, TIFF, HEIC, AVIF, JPEG XL, BMP "
       "or PNM picture", err, 1, {"text"}, {"text"}},
#if SEP_HAVE_JPEG && SEP_HAVE_LCMS2
      {"sepindex: {IMAGE}: a color profile sepindex cannot use; its colors are read "
       "as sRGB", err, 0, {"profile.jpg"}, {"profile.jpg"}, {}, Output::captured,
       false, "width 512, height 1, 1 color\n"},
      {"sepindex: {IMAGE}: this sepindex was built without color profile support "
       "(Little CMS); its colors are read as sRGB", err, 0, {}, {}, {},
       Output::captured, false, "", nullptr, kBuildWithout},
#elif SEP_HAVE_JPEG
      {"sepindex: {IMAGE}: a color profile sepindex cannot use; its colors are read "
       "as sRGB", err, 0, {}, {}, {}, Output::captured, false, "", nullptr,
       kBuildWithout},
      {"sepindex: {IMAGE}: this sepindex was built without color profile support "
       "(Little CMS); its colors are read as sRGB", err, 0, {"profile.jpg"},
       {"profile.jpg"}, {}, Output::captured, false,
       "width 512, height 1, 1 color\n"},
#else
      // Every format that carries a profile has a library this build lacks.
      {"sepindex: {IMAGE}: a color profile sepindex cannot use; its colors are read "
       "as sRGB", err, 0, {}, {}, {}, Output::captured, false, "", nullptr,
       kBuildWithout},
      {"sepindex: {IMAGE}: this sepindex was built without color profile support "
       "(Little CMS); its colors are read as sRGB", err, 0, {}, {}, {},
       Output::captured, false, "", nullptr, kBuildWithout},
#endif
#if SEP_HAVE_HEIF && SEP_HAVE_LCMS2
      {"sepindex: {IMAGE}: {CURVE}, which sepindex does not apply; its colors are "
       "read with sRGB's", err, 0, {"pq.avif"}, {"pq.avif", "a PQ transfer curve"},
       {}, Output::captured, false, "width 512, height 2, 1 color\n"},
#else
      {"sepindex: {IMAGE}: {CURVE}, which sepindex does not apply; its colors are "
       "read with sRGB's", err, 0, {}, {}, {}, Output::captured, false, "", nullptr,
       kBuildWithout},
#endif
      {"sepindex: {IMAGE}: truncated", err, 1, {"short.ppm"}, {"short.ppm"}},
      {"sepindex: {IMAGE}: bad PNM header", err, 1, {"header.ppm"}, {"header.ppm"}},
      {"sepindex: {IMAGE}: bad PNM data", err, 1, {"data.pgm"}, {"data.pgm"}},
#if SEP_HAVE_PNG
      {"sepindex: {IMAGE}: bad PNG: {REASON}", err, 1, {"crc.png"},
       {"crc.png", "IHDR: CRC error"}},
      {"sepindex: {IMAGE}: this sepindex was built without PNG support", err, 1, {},
       {"pic"}, {}, Output::captured, false, "",
       [] { return indexing::built_without("pic", "PNG"); }},
#else
      {"sepindex: {IMAGE}: bad PNG: {REASON}", err, 1, {}, {"pic", "why"}, {},
       Output::captured, false, "",
       [] { return indexing::bad_picture("pic", "PNG", "why"); }},
      {"sepindex: {IMAGE}: this sepindex was built without PNG support", err, 1,
       {"crc.png"}, {"crc.png"}},
#endif
      {"sepindex: {IMAGE}: bad BMP: {REASON}", err, 1, {"planes.bmp"},
       {"planes.bmp", "the header's size or planes are wrong"}},
      {"sepindex: {IMAGE}: {KIND}, which sepindex does not read", err, 1, {"os2.bmp"},
       {"os2.bmp", "a BMP with a header of 12 bytes"}},
#if SEP_HAVE_JPEG
      {"sepindex: {IMAGE}: bad JPEG: {REASON}", err, 1, {"extra.jpg"},
       {"extra.jpg", "Corrupt JPEG data: 2 extraneous bytes before marker 0xd9"}},
      {"sepindex: {IMAGE}: this sepindex was built without JPEG support", err, 1, {},
       {"pic"}, {}, Output::captured, false, "",
       [] { return indexing::built_without("pic", "JPEG"); }},
      {"sepindex: {IMAGE}: a JPEG of {W} x {H} pixels in several scans needs more "
       "memory than sepindex takes (at most {N} MiB for its coefficients)", err, 1,
       {"held.jpg"}, {"held.jpg", "16384", "16384", "1327"}},
#else
      {"sepindex: {IMAGE}: a JPEG of {W} x {H} pixels in several scans needs more "
       "memory than sepindex takes (at most {N} MiB for its coefficients)", err, 1,
       {}, {}, {}, Output::captured, false, "", nullptr, kBuildWith},
      {"sepindex: {IMAGE}: bad JPEG: {REASON}", err, 1, {}, {"pic", "why"}, {},
       Output::captured, false, "",
       [] { return indexing::bad_picture("pic", "JPEG", "why"); }},
      {"sepindex: {IMAGE}: this sepindex was built without JPEG support", err, 1,
       {"extra.jpg"}, {"extra.jpg"}},
#endif
#if SEP_HAVE_GIF
      {"sepindex: {IMAGE}: bad GIF: {REASON}", err, 1, {"record.gif"},
       {"record.gif", "Wrong record type detected"}},
      {"sepindex: {IMAGE}: this sepindex was built without GIF support", err, 1, {},
       {"pic"}, {}, Output::captured, false, "",
       [] { return indexing::built_without("pic", "GIF"); }},
#else
      {"sepindex: {IMAGE}: bad GIF: {REASON}", err, 1, {}, {"pic", "why"}, {},
       Output::captured, false, "",
       [] { return indexing::bad_picture("pic", "GIF", "why"); }},
      {"sepindex: {IMAGE}: this sepindex was built without GIF support", err, 1,
       {"record.gif"}, {"record.gif"}},
#endif
#if SEP_HAVE_WEBP
      {"sepindex: {IMAGE}: bad WebP: {REASON}", err, 1, {"signature.webp"},
       {"signature.webp", "bitstream error"}},
      {"sepindex: {IMAGE}: this sepindex was built without WebP support", err, 1, {},
       {"pic"}, {}, Output::captured, false, "",
       [] { return indexing::built_without("pic", "WebP"); }},
#else
      {"sepindex: {IMAGE}: bad WebP: {REASON}", err, 1, {}, {"pic", "why"}, {},
       Output::captured, false, "",
       [] { return indexing::bad_picture("pic", "WebP", "why"); }},
      {"sepindex: {IMAGE}: this sepindex was built without WebP support", err, 1,
       {"signature.webp"}, {"signature.webp"}},
#endif
#if SEP_HAVE_TIFF
      {"sepindex: {IMAGE}: bad TIFF: {REASON}", err, 1, {"notags.tif"},
       {"notags.tif", "TIFF directory is missing required \"StripOffsets\" field"}},
      {"sepindex: {IMAGE}: this sepindex was built without TIFF support", err, 1, {},
       {"pic"}, {}, Output::captured, false, "",
       [] { return indexing::built_without("pic", "TIFF"); }},
#else
      {"sepindex: {IMAGE}: bad TIFF: {REASON}", err, 1, {}, {"pic", "why"}, {},
       Output::captured, false, "",
       [] { return indexing::bad_picture("pic", "TIFF", "why"); }},
      {"sepindex: {IMAGE}: this sepindex was built without TIFF support", err, 1,
       {"notags.tif"}, {"notags.tif"}},
#endif
#if SEP_HAVE_HEIF
      {"sepindex: {IMAGE}: bad HEIF: {REASON}", err, 1, {"bare.heic"},
       {"bare.heic", "Invalid input: No 'ftyp' box"}},
      {"sepindex: {IMAGE}: this sepindex was built without HEIC support", err, 1, {},
       {"pic"}, {}, Output::captured, false, "",
       [] { return indexing::built_without("pic", "HEIC"); }},
      {"sepindex: {IMAGE}: this sepindex was built without AVIF support", err, 1, {},
       {"pic"}, {}, Output::captured, false, "",
       [] { return indexing::built_without("pic", "AVIF"); }},
#else
      {"sepindex: {IMAGE}: bad HEIF: {REASON}", err, 1, {}, {"pic", "why"}, {},
       Output::captured, false, "",
       [] { return indexing::bad_picture("pic", "HEIF", "why"); }},
      {"sepindex: {IMAGE}: this sepindex was built without HEIC support", err, 1,
       {"bare.heic"}, {"bare.heic"}},
      {"sepindex: {IMAGE}: this sepindex was built without AVIF support", err, 1,
       {"bare.avif"}, {"bare.avif"}},
#endif
#if SEP_HAVE_JXL
      // libjxl as Debian builds it prints its own words for a corrupt file,
      // which sepindex keeps from its standard error.
      {"sepindex: {IMAGE}: bad JPEG XL: libjxl cannot decode it", err, 1,
       {"damaged.jxl"}, {"damaged.jxl"}},
      {"sepindex: {IMAGE}: this sepindex was built without JPEG XL support", err, 1,
       {}, {"pic"}, {}, Output::captured, false, "",
       [] { return indexing::built_without("pic", "JPEG XL"); }},
#else
      {"sepindex: {IMAGE}: bad JPEG XL: libjxl cannot decode it", err, 1, {},
       {"pic"}, {}, Output::captured, false, "",
       [] { return indexing::bad_picture("pic", "JPEG XL", "libjxl cannot decode it"); }},
      {"sepindex: {IMAGE}: this sepindex was built without JPEG XL support", err, 1,
       {"bare.jxl"}, {"bare.jxl"}},
#endif
      // Only where descriptor 2, set aside while libjxl or libheif decodes,
      // cannot be put back: the line then goes where libjxl's went.
      {"sepindex: {IMAGE}: can't put back standard error: {REASON}", err, 1, {},
       {"pic", "Bad file descriptor"}, {}, Output::captured, false, "",
       [] {
         // The function takes everything after the picture's name as one text, so the fixed words
         // are in it along with the reason. filled() must come to the same line from the template
         // and the two values.
         return indexing::picture_failure(
             "pic", "can't put back standard error: Bad file descriptor");
       }},
      // Only where the library the build found is gone or broken.
      {"sepindex: {IMAGE}: cannot load {LIBRARY}: {REASON}", err, 1, {},
       {"pic.heic", "libheif", "libheif.so.1: cannot open shared object file"},
       {}, Output::captured, false, "",
       [] {
         // The picture, the library and the reason are three separate arguments, in the order of
         // the three placeholders, so the call also shows how they are put together.
         return indexing::cannot_load(
             "pic.heic", "libheif",
             "libheif.so.1: cannot open shared object file");
       }},
      {"sepindex: {IMAGE}: {W} x {H} pixels, more than sepindex takes (at most "
       "268435456)", err, 1, {"huge.ppm"}, {"huge.ppm", "20000", "20000"}},
      {"sepindex: {IMAGE}: longer than 1 GiB, more than sepindex takes", err, 1,
       {"long"}, {"long"}},
      // After a number of allocations that the picture decides.
      {"sepindex: not enough memory for {IMAGE}", err, 1, {}, {"pic.png"}, {},
       Output::captured, false, "",
       [] { return indexing::out_of_memory("pic.png"); }},
      {"sepindex: not enough memory", err, 1, {"wide.pgm"}, {}, {},
       Output::captured, true},
      {"sepindex: can't write {DIR}/FRACTAL.DAT: {REASON}", err, 1,
       {"-dnowhere", "wide.pgm"}, {"nowhere", "No such file or directory"}},
      {"sepindex: can't write {DIR}/FRACTAL.gpl: {REASON}", err, 1, {"-dout", "wide.pgm"},
       {"out", "not a regular file"}, folder_named("out/FRACTAL.gpl/inside")},
      {"sepindex: can't write standard output: {REASON}", err, 1, {"wide.pgm"},
       {"No space left on device"}, {}, Output::full},
      {"sepindex: no picture given", err, 2, {}, {}},
      {"sepindex: more than one picture given", err, 2, {"text", "wide.pgm"}, {}},
      {"sepindex: invalid number of colors: {N}", err, 2, {"-n0", "wide.pgm"}, {"0"}},
      {"sepindex: invalid width: {W}", err, 2, {"-w0", "wide.pgm"}, {"0"}},
      {"sepindex: invalid scaled width: {W}", err, 2, {"-s0", "wide.pgm"}, {"0"}},
      {"sepindex: invalid scaled size: {SIZE}", err, 2, {"-s400x", "wide.pgm"},
       {"400x"}},
      {"sepindex: -s WIDTHxHEIGHT and -w can't be given together", err, 2,
       {"-s400x240", "-w400", "wide.pgm"}, {}},
      {"sepindex: -e and -n can't be given together", err, 2,
       {"-e", "-n8", "wide.pgm"}, {}},
      {"sepindex: invalid number of passes: {N}", err, 2,
       {"-e", "-r9", "wide.pgm"}, {"9"}},
      {"sepindex: -r needs -e", err, 2, {"-r2", "wide.pgm"}, {}},
      {"sepindex: -D needs -e", err, 2, {"-Dtwo", "wide.pgm"}, {}},
      {"sepindex: DEVICE and IMAGE can't both be standard input", err, 2,
       {"-e", "-D-", "-"}, {}},
  };
  // -e comes first because sepindex refuses -D without it, a usage error with status 2 that would
  // hide the complaint about the device. wide.pgm is a good picture that causes no note.
  messages = with(messages, device_complaints("sepindex", {"-e"}, {"wide.pgm"}));
  messages = with(messages, device_palette_messages("sepindex", {"-e"}, {"wide.pgm"}));
  return with(messages, option_complaints("sepindex", 'n'));
}
// clang-format on

const std::vector<Programs>& documented_programs() {
  // Built at the first call and kept until the program ends, so both tests can hold references
  // into it. A new program needs an entry here, with its files and messages, before its manual
  // page is accepted.
  static const std::vector<Programs> programs = {
      {{"sepplain", "sepdither"},
       {kSepplain, kSepdither},
       converter_files,
       converter_messages()},
      {{"sepview"}, {kSepview}, sepview_files, sepview_messages()},
      {{"sepmap"}, {kSepmap}, sepmap_files, sepmap_messages()},
      {{"sepindex"}, {kSepindex}, sepindex_files, sepindex_messages()},
  };
  return programs;
}

// The template with the run's words in place of its placeholders.
std::string filled(const Message& message) {
  std::string line;
  std::size_t value = 0;
  // Copies plain text as it stands and puts the next value in place of each {...}, whatever name
  // is inside. With "two", "2" and "2", the text "{PALETTE} has {N} colors; indices {N} to 255"
  // becomes "two has 2 colors; indices 2 to 255". Braces are kept for placeholders, and each one
  // opened has to be closed.
  for (std::size_t i = 0; i < message.text.size(); ++i) {
    if (message.text[i] != '{') {
      line += message.text[i];
      continue;
    }
    // Too few values fail the test here, and the check on the next line then keeps the index
    // inside the list, so the test goes on with a shorter line instead of reading past the end.
    EXPECT_LT(value, message.values.size()) << message.text;
    if (value < message.values.size()) line += message.values[value++];
    // Leaves i on the closing brace, and the loop's own step then moves past it.
    i = message.text.find('}', i);
  }
  // Catches the opposite mistake, a value left over with no placeholder to take it, as when a
  // placeholder is dropped from the text but not its value.
  EXPECT_EQ(value, message.values.size()) << message.text;
  return line;
}

// The documented messages against the programs': each documented one is a
// program's, with the stream and status the program gives it, and each of
// the program's is documented.
void compare(const std::vector<DocumentedMessage>& documented,
             const std::vector<Message>& messages, const std::string& file) {
  // The map points into `messages`, which has to outlive it. It serves both directions: looking up
  // what the page gives, and afterwards listing what the page lacks.
  std::map<std::string, const Message*> expected;
  for (const Message& message : messages) expected[message.text] = &message;
  std::set<std::string> seen;
  for (const DocumentedMessage& d : documented) {
    const std::string where =
        file + ":" + std::to_string(d.line) + ": " + d.text;
    const auto found = expected.find(d.text);
    if (found == expected.end()) {
      // There is no stream or status to compare an unknown message with, so the loop goes on to
      // the next one. A page with a misspelled message fails twice, here and below, where the
      // right text is reported as lacking.
      ADD_FAILURE() << where << ": no such message";
      continue;
    }
    EXPECT_TRUE(seen.insert(d.text).second) << where << ": given twice";
    // A page need not state a message's stream or status; one that is not given is not compared.
    // It is still checked against the real run by the other test.
    if (d.stream) {
      EXPECT_EQ(*d.stream, found->second->stream)
          << where << ": on the wrong stream";
    }
    if (d.status) {
      EXPECT_EQ(*d.status, found->second->status) << where << ": wrong status";
    }
  }
  // The page's messages were all looked up above, so whatever was not seen is a message of the
  // program that the page leaves out.
  for (const auto& [text, message] : expected) {
    EXPECT_TRUE(seen.contains(text)) << file << " lacks: " << text;
  }
}

// Works in both directions: from the programs to their pages, and from the files in the folder
// back to the programs, so that a page kept after its program is gone fails too.
TEST(Messages, EachManualPageListsItsProgramsMessages) {
  const fs::path pages = fs::path(SOURCE_DIR) / "man" / "man1";
  const auto& all = documented_programs();
  for (const Programs& programs : all) {
    for (const std::string& name : programs.names) {
      const fs::path page = pages / (name + ".1");
      // Follows links, so a link whose target is gone counts as no page. The failure is recorded
      // and the loop goes on, which lets one run of the test report each program without a page.
      if (!fs::exists(page)) {
        ADD_FAILURE() << name << " has no page " << page;
        continue;
      }
      // Read through a link, as man does: sepdither.1 is sepplain.1.
      compare(manual_page_diagnostics(read_text(page)), programs.messages,
              "man/man1/" + name + ".1");
    }
  }
  for (const auto& entry : fs::directory_iterator(pages)) {
    // "sepmap.1" gives "sepmap". Whatever lies in this folder is taken for a page, so a stray file
    // there fails the test as well.
    const std::string name = entry.path().stem().string();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [&](const Programs& p) {
                              return std::find(p.names.begin(), p.names.end(),
                                               name) != p.names.end();
                            }))
        << entry.path() << " is the page of no program this test knows: add it";
  }
}

// Runs each message for each path in its group, in a new folder each time, so that files written
// by one run cannot change what the next one meets. Failures are recorded without stopping, and
// `where` names the program, the arguments and the message in each of them.
TEST(Messages, EachIsWrittenByARealRun) {
  for (const Programs& programs : documented_programs()) {
    for (const std::string& path : programs.paths) {
      for (const Message& message : programs.messages) {
        const std::string where = fs::path(path).filename().string() + " " +
                                  ::testing::PrintToString(message.arguments) +
                                  ": " + message.text;
        // The line comes from the program's own code in this process, with its line end, and no
        // program is started. Its stream and status are compared with the manual page only, not
        // here.
        if (message.made_by != nullptr) {
          EXPECT_EQ(message.made_by().line(), filled(message) + "\n") << where;
          continue;
        }
        if (message.run_elsewhere != nullptr) continue;
        const TempDir dir;
        programs.common(dir.path());
        if (message.prepare) message.prepare(dir.path());
        // Declared outside the `if` so that the terminal lives until the run is over; made inside
        // it, it would be gone before the program started. It stays empty for the other kinds of
        // output.
        std::optional<Terminal> terminal;
        RunOptions options;
        if (message.output == Output::full) options.stdout_path = "/dev/full";
        if (message.output == Output::terminal) {
          options.stdout_path = terminal.emplace().path();
        }
        // Appending leaves the plane's bytes in place when the file is opened as standard output.
        // The program must then find out that its output and one of its planes are the same file.
        if (message.output == Output::plane) {
          options.stdout_path = (dir / "planes" / "GREEN").string();
          options.stdout_appends = true;
        }
        if (message.output == Output::plane_here) {
          options.stdout_path = (dir / "RED").string();
          options.stdout_appends = true;
        }
        // The report of the failed allocation goes into a folder of its own, so it does not appear
        // among the files the program works with.
        const TempDir report;
        if (message.out_of_memory) {
          options.environment =
              fault_environment(1, "enomem", report / "report");
        }
        // The run's folder is passed as well, which is why the arguments and the expected messages
        // use short names such as "planes" or "nowhere/RED".
        const RunResult run =
            run_program(path, message.arguments, dir.path(), options);
        EXPECT_EQ(run.status, message.status) << where;
        // The message's stream is examined in two parts, the line itself and whatever follows it,
        // while the other stream is compared as a whole.
        const std::string& written =
            message.stream == Stream::out ? run.out : run.err;
        const std::string& other =
            message.stream == Stream::out ? run.err : run.out;
        // The line end is part of the comparison, so a message that goes on with more words fails.
        // The remainder is cut at the shorter of the two lengths because substr throws if it is
        // asked to begin past the end, as it would be when a run writes less than expected.
        const std::string line = filled(message) + "\n";
        EXPECT_TRUE(written.starts_with(line))
            << where << "\n  wrote: " << written;
        // A usage error goes on with the usage; nothing else follows a message.
        const std::string rest =
            written.substr(std::min(line.size(), written.size()));
        EXPECT_TRUE(message.status == 2 ? rest.starts_with("usage: ")
                                        : rest.empty())
            << where << "\n  then: " << rest;
        // Compared in full, and `beside` is empty unless an entry sets it, so by default a run
        // must write nothing at all on the other stream. This also makes sure that the usage after
        // a usage error goes to the message's own stream.
        EXPECT_EQ(other, message.beside) << where;
      }
    }
  }
}

}  // namespace
}  // namespace tests

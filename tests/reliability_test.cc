// What real systems do to the built programs: closed standard descriptors,
// an output that is also an input, failures after an output was begun, and
// plane names that cannot be examined.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "folder_snapshot.h"
#include "test_support.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

// 19 pixels through a colormap of 100 records: both converters warn twice.
void converter_inputs(const fs::path& dir) {
  Bytes map(100), picture(19);
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = i * 7 % 256;
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = i * 5 % 100;
  write_file(dir / "map", map);
  write_file(dir / "pic", picture);
}

// 16 pixels of every plane color but black.
void plane_inputs(const fs::path& dir) {
  write_file(dir / "RED", {0x90, 0x09});
  write_file(dir / "GREEN", {0x50, 0x05});
  write_file(dir / "BLUE", {0x20, 0x0F});
}

// Two colors: sepmap warns that the rest get code 0.
void palette_input(const fs::path& dir) {
  write_text(dir / "pal", "GIMP Palette\n255 0 0 red\n0 0 255 blue\n");
}

struct ProgramRun {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;
  std::function<void(const fs::path&)> inputs;
};

// A run started with some of descriptors 0, 1 and 2 closed leaves exactly
// the files that the same run leaves with all three open, and ends the same
// way; its messages are lost, never written into its files.
TEST(ClosedStandardDescriptors, NeverLetMessagesIntoTheFiles) {
  const ProgramRun runs[] = {
      {"sepplain, warnings and a note",
       kSepplain,
       {"x", "-cmap", "-ppic"},
       converter_inputs},
      {"sepdither, warnings and a note",
       kSepdither,
       {"x", "-cmap", "-ppic"},
       converter_inputs},
      {"sepplain, missing picture",
       kSepplain,
       {"-cmap", "-pnone"},
       converter_inputs},
      {"sepview into a file", kSepview, {"-w5", "-o", "out.ppm"}, plane_inputs},
      {"sepview, a plane missing",
       kSepview,
       {"-o", "out.ppm"},
       [](const fs::path& dir) { write_file(dir / "RED", {1}); }},
      {"sepmap, a warning", kSepmap, {"pal"}, palette_input},
      {"sepmap, a folder missing",
       kSepmap,
       {"-d", "none", "pal"},
       palette_input},
  };
  const std::vector<int> closed_sets[] = {{0, 1, 2}, {1, 2}, {0, 2},
                                          {2},       {1},    {0}};
  for (const ProgramRun& run : runs) {
    TempDir open_dir;
    run.inputs(open_dir.path());
    const RunResult all_open =
        run_program(run.program, run.arguments, open_dir.path());
    for (const std::vector<int>& closed : closed_sets) {
      TempDir dir;
      run.inputs(dir.path());
      RunOptions options;
      options.closed_descriptors = closed;
      const RunResult result =
          run_program(run.program, run.arguments, dir.path(), options);
      const std::string where = std::string(run.name) + ", closed " +
                                ::testing::PrintToString(closed);
      EXPECT_EQ(result.status, all_open.status) << where;
      EXPECT_EQ(snapshot(dir.path()), snapshot(open_dir.path())) << where;
    }
  }
}

// sepview's picture on standard output cannot be lost in a closed one, and
// a failure while a placeholder is put in its place writes nothing.
TEST(ClosedStandardDescriptors, ReportWhatCannotBeDone) {
  TempDir dir;
  plane_inputs(dir.path());
  const FolderSnapshot planes = snapshot(dir.path());
  RunOptions closed_output;
  closed_output.closed_descriptors = {1};
  const RunResult view = run_program(kSepview, {}, dir.path(), closed_output);
  EXPECT_EQ(view.status, 1);
  EXPECT_EQ(view.err,
            "sepview: can't write standard output: Bad file descriptor\n");
  EXPECT_EQ(snapshot(dir.path()), planes);

  // The first two file calls made put the placeholder in place (a socket,
  // then a descriptor of it that reads and writes nothing), and either may
  // fail.
  converter_inputs(dir.path());
  palette_input(dir.path());
  const FolderSnapshot inputs = snapshot(dir.path());
  const struct {
    std::string program;
    std::vector<std::string> arguments;
  } runs[] = {
      {kSepplain, {"-cmap", "-ppic"}},
      {kSepdither, {"-cmap", "-ppic"}},
      {kSepview, {"-o", "out.ppm"}},
      {kSepmap, {"pal"}},
  };
  const std::pair<long, std::string> calls[] = {{1, "socket"}, {2, "open"}};
  for (const auto& [call, name] : calls) {
    const TempDir report;
    RunOptions failing = closed_output;
    failing.environment = fault_environment(call, "eio", report / "report");
    for (const auto& run : runs) {
      const RunResult result =
          run_program(run.program, run.arguments, dir.path(), failing);
      const FaultReport fault = read_fault_report(report / "report");
      ASSERT_TRUE(fault.call.starts_with(name))
          << fault.call << " " << fault.file << ": " << run.program;
      EXPECT_EQ(result.status, 1) << run.program << ", " << name;
      EXPECT_EQ(result.err, "") << run.program << ", " << name;
      EXPECT_EQ(snapshot(dir.path()), inputs) << run.program << ", " << name;
    }
  }
}

// A stream closed when the program started stays closed: reading or
// writing it fails as cat finds it, "Bad file descriptor", and opening it
// under each of its names, /dev/stdin, /dev/fd/N or /proc/self/fd/N, fails
// too; a converter fails before it opens a plane. /dev/null itself is
// still a file like any other.
TEST(ClosedStandardDescriptors, StayClosedUnderTheirNames) {
  const std::vector<std::string> converters = {kSepplain, kSepdither};
  const struct {
    int closed;
    std::string name;
  } streams[] = {
      {0, "/dev/stdin"},  {0, "/dev/fd/0"}, {0, "/proc/self/fd/0"},
      {1, "/dev/stdout"}, {1, "/dev/fd/1"}, {2, "/proc/self/fd/2"},
  };
  for (const auto& stream : streams) {
    for (const std::string& program : converters) {
      for (const bool as_picture : {true, false}) {
        TempDir dir;
        converter_inputs(dir.path());
        plane_inputs(dir.path());
        const FolderSnapshot before = snapshot(dir.path());
        RunOptions options;
        options.closed_descriptors = {stream.closed};
        const std::vector<std::string> arguments =
            as_picture ? std::vector<std::string>{"-cmap", "-p" + stream.name}
                       : std::vector<std::string>{"-c" + stream.name, "-ppic"};
        const RunResult run =
            run_program(program, arguments, dir.path(), options);
        const std::string where = fs::path(program).filename().string() + " " +
                                  ::testing::PrintToString(arguments) +
                                  ", closed " + std::to_string(stream.closed);
        EXPECT_EQ(run.status, 1) << where;
        // After the short colormap's warning.
        if (stream.closed != 2) {
          const std::string line = (as_picture ? "Can't open picture file "
                                               : "Can't open mapfile ") +
                                   stream.name + "!\n";
          EXPECT_TRUE(run.err.ends_with(line)) << where << ": " << run.err;
        }
        EXPECT_EQ(snapshot(dir.path()), before) << where;
      }
    }
  }
  const struct {
    std::string program;
    int closed;
    std::vector<std::string> arguments;
    std::string err;
  } companions[] = {
      {kSepview,
       1,
       {"-o", "/dev/stdout"},
       "sepview: can't write /dev/stdout: No such file or directory\n"},
      {kSepview,
       1,
       {"-o", "/dev/fd/1"},
       "sepview: can't write /dev/fd/1: No such file or directory\n"},
      {kSepview,
       1,
       {"-o", "/proc/self/fd/1"},
       "sepview: can't write /proc/self/fd/1: No such file or directory\n"},
      {kSepmap,
       0,
       {"/dev/stdin"},
       "sepmap: can't read /dev/stdin: No such device or address\n"},
      {kSepindex,
       0,
       {"/dev/fd/0"},
       "sepindex: can't read /dev/fd/0: No such device or address\n"},
      {kSepview,
       1,
       {"-o", "-"},
       "sepview: can't write standard output: Bad file descriptor\n"},
      {kSepmap,
       0,
       {"-"},
       "sepmap: can't read standard input: Bad file descriptor\n"},
      {kSepindex,
       0,
       {"-"},
       "sepindex: can't read standard input: Bad file descriptor\n"},
  };
  for (const auto& c : companions) {
    TempDir dir;
    plane_inputs(dir.path());
    const FolderSnapshot before = snapshot(dir.path());
    RunOptions options;
    options.closed_descriptors = {c.closed};
    const RunResult run =
        run_program(c.program, c.arguments, dir.path(), options);
    const std::string where = fs::path(c.program).filename().string() + " " +
                              ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, 1) << where;
    EXPECT_EQ(run.err, c.err) << where;
    EXPECT_EQ(snapshot(dir.path()), before) << where;
  }

  TempDir dir;
  converter_inputs(dir.path());
  RunOptions options;
  options.closed_descriptors = {0};
  for (const std::string& program : converters) {
    const RunResult run =
        run_program(program, {"-cmap", "-p/dev/null"}, dir.path(), options);
    EXPECT_EQ(run.status, 0) << program << ": " << run.err;
    EXPECT_EQ(read_file(dir / "RED"), Bytes{}) << program;
  }
}

// Under a tight limit on address space (ulimit -v), from the least that
// lets the dynamic loader start a program up: a run that gets as far as its
// own code ends as it does anywhere else, done or with its one line and
// status 1, and never aborts for want of memory to report running out.
TEST(MemoryAtTheStart, RunningOutIsTheUsualLine) {
  if (programs_are_emulated()) {
    GTEST_SKIP() << "the limit would be the emulator's";
  }
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own memory, not the program's, runs "
                  "out under the limit";
#endif
  const ProgramRun runs[] = {
      {"sepplain", kSepplain, {"-cmap", "-ppic"}, converter_inputs},
      {"sepdither", kSepdither, {"-cmap", "-ppic"}, converter_inputs},
      {"sepview", kSepview, {"-w5", "-o", "out.ppm"}, plane_inputs},
      {"sepmap", kSepmap, {"pal"}, palette_input},
      {"sepmap --help", kSepmap, {"--help"}, palette_input},
      {"sepindex",
       kSepindex,
       {"pic.pgm"},
       [](const fs::path& dir) {
         write_text(dir / "pic.pgm", "P2 2 1 9 1 8\n");
       }},
  };
  constexpr long kPage = 4096;
  for (const ProgramRun& run : runs) {
    TempDir dir;
    run.inputs(dir.path());
    const auto run_within = [&](long bytes) {
      RunOptions options;
      options.address_space_limit = bytes;
      return run_program(run.program, run.arguments, dir.path(), options);
    };
    // The loader's own failure, status 127, below the least it needs; and
    // just above that, a few pages where Debian 12's loader dies by SIGSEGV
    // setting up thread-local storage (it does not check an early
    // allocation), before any of the program's code runs. Where that window
    // falls moves with the program's size.
    const auto starts = [&](long bytes) {
      const RunResult r = run_within(bytes);
      return r.status != 127 && r.signal == 0;
    };
    long low = kPage, high = long{1} << 30;
    if (!starts(high)) {
      GTEST_SKIP() << run.name << " needs more than 1 GiB of address space";
    }
    while (high - low > kPage) {
      const long middle = (low + high) / 2 / kPage * kPage;
      (starts(middle) ? high : low) = middle;
    }
    for (long bytes = high; bytes < high + 64 * kPage; bytes += kPage) {
      const RunResult r = run_within(bytes);
      const std::string where =
          std::string(run.name) + " within " + std::to_string(bytes) + " bytes";
      EXPECT_EQ(r.signal, 0) << where << ": " << r.err;
      if (r.status == 127) {
        EXPECT_NE(r.err.find("error while loading shared libraries"),
                  std::string::npos)
            << where << ": " << r.err;
      } else if (r.status != 0) {
        EXPECT_EQ(r.status, 1) << where << ": " << r.err;
        EXPECT_NE(r.err.find("not enough memory"), std::string::npos)
            << where << ": " << r.err;
      }
    }
  }
}

// sepview refuses to write its picture over a plane that it reads, however
// standard output reaches it.
TEST(SepviewOutput, StandardOutputThatIsAPlaneIsRefused) {
  TempDir dir;
  fs::create_directory(dir / "planes");
  plane_inputs(dir / "planes");
  fs::create_hard_link(dir / "planes" / "BLUE", dir / "blue-too");
  const FolderSnapshot before = snapshot(dir.path());
  for (const char* name : {"planes/GREEN", "planes/RED", "blue-too"}) {
    RunOptions options;
    options.stdout_path = (dir / name).string();
    options.stdout_appends = true;
    const RunResult run =
        run_program(kSepview, {"-dplanes"}, dir.path(), options);
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.err, "sepview: standard output is also a plane file\n")
        << name;
    EXPECT_EQ(snapshot(dir.path()), before) << name;
  }
}

// A picture that cannot be completed leaves the FILE of -o as it was and
// nothing beside it; one that can replaces FILE as a whole, new file.
TEST(SepviewOutput, FileIsReplacedOnlyByACompletePicture) {
  TempDir dir;
  fs::create_directory(dir / "planes");
  plane_inputs(dir / "planes");
  fs::create_directory(dir / "folders");
  for (const char* plane : {"RED", "GREEN", "BLUE"}) {
    fs::create_directory(dir / "folders" / plane);  // opens, then reads fail
  }
  fs::create_directory(dir / "short");
  plane_inputs(dir / "short");
  write_file(dir / "short" / "GREEN", {0x50});
  const Bytes old = {'o', 'l', 'd'};
  write_file(dir / "out.ppm", old);
  fs::create_hard_link(dir / "out.ppm", dir / "old.ppm");
  fs::create_directory(dir / "folder.ppm");
  const FolderSnapshot before = snapshot(dir.path());
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } failures[] = {
      {{"-dfolders", "-oout.ppm"},
       "sepview: can't read plane file folders/RED: not a regular file\n"},
      {{"-dshort", "-oout.ppm"},
       "sepview: plane files short/RED and short/GREEN differ in length\n"},
      {{"-dplanes", "-ofolder.ppm"},
       "sepview: can't write folder.ppm: Is a directory\n"},
  };
  for (const auto& c : failures) {
    const RunResult run = run_program(kSepview, c.arguments, dir.path());
    const std::string where = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, 1) << where;
    EXPECT_EQ(run.err, c.err) << where;
    EXPECT_EQ(snapshot(dir.path()), before) << where;
  }

  const RunResult run =
      run_program(kSepview, {"-w5", "-dplanes", "-oout.ppm"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string header = "P6\n5 4\n255\n";
  EXPECT_EQ(read_file(dir / "out.ppm").size(), header.size() + 5 * 4 * 3);
  EXPECT_EQ(read_file(dir / "old.ppm"), old) << "written in place";
  FolderSnapshot expected = before;
  expected["out.ppm"] = read_file(dir / "out.ppm");
  EXPECT_EQ(snapshot(dir.path()), expected);
}

// A FILE that is a symbolic link to a picture is replaced through the link:
// a failure leaves the picture as it was, a success gives it the new one
// and leaves the link a link.
TEST(SepviewOutput, LinkToAPictureIsReplacedAsThePictureIs) {
  TempDir dir;
  fs::create_directory(dir / "planes");
  plane_inputs(dir / "planes");
  fs::create_directory(dir / "folders");
  for (const char* plane : {"RED", "GREEN", "BLUE"}) {
    fs::create_directory(dir / "folders" / plane);
  }
  fs::create_directory(dir / "pictures");
  write_file(dir / "pictures" / "keep.ppm", {'o', 'l', 'd'});
  fs::create_symlink("pictures/keep.ppm", dir / "link.ppm");
  const FolderSnapshot before = snapshot(dir.path());

  const RunResult failed =
      run_program(kSepview, {"-dfolders", "-olink.ppm"}, dir.path());
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err,
            "sepview: can't read plane file folders/RED: not a regular file\n");
  EXPECT_EQ(snapshot(dir.path()), before);
  EXPECT_EQ(read_file(dir / "pictures" / "keep.ppm"), (Bytes{'o', 'l', 'd'}));

  const RunResult run =
      run_program(kSepview, {"-w5", "-dplanes", "-olink.ppm"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.ppm"));
  EXPECT_EQ(read_file(dir / "pictures" / "keep.ppm").size(),
            std::string("P6\n5 4\n255\n").size() + 5 * 4 * 3);
  EXPECT_EQ(snapshot(dir / "pictures").size(), 1u) << "a temporary was left";

  // A link to a picture not made yet leads to where it is made.
  fs::create_symlink("pictures/new.ppm", dir / "ahead.ppm");
  const RunResult ahead =
      run_program(kSepview, {"-w5", "-dplanes", "-oahead.ppm"}, dir.path());
  ASSERT_EQ(ahead.status, 0) << ahead.err;
  EXPECT_TRUE(fs::is_symlink(dir / "ahead.ppm"));
  EXPECT_EQ(read_file(dir / "pictures" / "new.ppm"),
            read_file(dir / "pictures" / "keep.ppm"));
}

// sepmap keeps the old pair when the second of its files cannot be
// replaced, here because COLORMAP is a folder.
TEST(SepmapPair, SecondFileThatCannotBeReplacedKeepsTheFirst) {
  TempDir dir;
  palette_input(dir.path());
  write_file(dir / "BIGCOLOR", Bytes(512, 0x66));
  fs::create_directory(dir / "COLORMAP");
  const FolderSnapshot before = snapshot(dir.path());
  const RunResult run = run_program(kSepmap, {"pal"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      run.err.ends_with("sepmap: can't write ./COLORMAP: not a regular file\n"))
      << run.err;
  EXPECT_EQ(snapshot(dir.path()), before);
}

// A converter whose standard error is a plane would write its messages
// into that plane: its uneven-picture warning into the new planes, or its
// failure into an old one. It refuses before opening a plane, and the one
// line it writes is the user's own doing.
TEST(ConverterPlanes, StandardErrorThatIsAPlaneIsRefused) {
  for (const std::string& program : {kSepplain, kSepdither}) {
    for (const bool appends : {false, true}) {
      TempDir dir;
      // A short colormap: a warning before the picture is opened, and
      // an uneven picture: a warning at the end.
      write_file(dir / "map", Bytes(500, 1));
      write_file(dir / "pic", Bytes(1001, 0));
      for (const char* plane : {"RED", "GREEN", "BLUE"}) {
        write_file(dir / plane, Bytes(3, 0x42));
      }
      RunOptions options;
      options.stderr_path = (dir / "GREEN").string();
      options.stderr_appends = appends;
      const RunResult run =
          run_program(program, {"-cmap", "-ppic"}, dir.path(), options);
      const std::string where = program + (appends ? " 2>>GREEN" : " 2>GREEN");
      EXPECT_EQ(run.status, 1) << where;
      const std::string line = "Standard error is also a plane file!\n";
      const Bytes green = read_file(dir / "GREEN");
      EXPECT_EQ(std::string(green.begin(), green.end()),
                (appends ? std::string(3, 0x42) : "") + line)
          << where;
      EXPECT_EQ(read_file(dir / "RED"), Bytes(3, 0x42)) << where;
      EXPECT_EQ(read_file(dir / "BLUE"), Bytes(3, 0x42)) << where;
    }
  }
}

// A converter whose standard output is a plane would write its notes into
// that plane. It refuses before it writes them or opens a plane.
TEST(ConverterPlanes, StandardOutputThatIsAPlaneIsRefused) {
  for (const std::string& program : {kSepplain, kSepdither}) {
    for (const bool appends : {false, true}) {
      TempDir dir;
      write_file(dir / "map", Bytes(512, 1));
      write_file(dir / "pic", Bytes(1001, 0));
      for (const char* plane : {"RED", "GREEN", "BLUE"}) {
        write_file(dir / plane, Bytes(3, 0x42));
      }
      RunOptions options;
      options.stdout_path = (dir / "RED").string();
      options.stdout_appends = appends;
      const RunResult run =
          run_program(program, {"junk", "-cmap", "-ppic"}, dir.path(), options);
      const std::string where = program + (appends ? " >>RED" : " >RED");
      EXPECT_EQ(run.status, 1) << where;
      EXPECT_EQ(run.err, "Standard output is also a plane file!\n") << where;
      EXPECT_EQ(read_file(dir / "RED"), appends ? Bytes(3, 0x42) : Bytes{})
          << where;
      EXPECT_EQ(read_file(dir / "GREEN"), Bytes(3, 0x42)) << where;
      EXPECT_EQ(read_file(dir / "BLUE"), Bytes(3, 0x42)) << where;
    }
  }
}

// Two plane names that lead to one file would have the planes written into
// each other: a hard link, a symbolic link to a plane that exists, or one to
// a plane that opening would make. The first two in the opening order RED,
// BLUE, GREEN are named, and nothing is opened for writing.
TEST(ConverterPlanes, PlanesThatAreOneFileAreRefused) {
  using Make = std::function<void(const fs::path&)>;
  const auto plane = [](const char* name) {
    return [=](const fs::path& dir) { write_file(dir / name, {0x42}); };
  };
  const auto hard = [](const char* from, const char* to) {
    return [=](const fs::path& dir) {
      fs::create_hard_link(dir / from, dir / to);
    };
  };
  const auto soft = [](std::string target, const char* link) {
    return [=](const fs::path& dir) { fs::create_symlink(target, dir / link); };
  };
  const auto absolute = [](const char* target, const char* link) {
    return [=](const fs::path& dir) {
      fs::create_symlink(dir / target, dir / link);
    };
  };
  const struct {
    const char* name;
    std::vector<Make> make;
    std::string err;
  } cases[] = {
      {"GREEN a hard link to RED",
       {plane("RED"), hard("RED", "GREEN")},
       "Plane files RED and GREEN are the same file!\n"},
      {"BLUE a link to RED",
       {plane("RED"), soft("RED", "BLUE")},
       "Plane files RED and BLUE are the same file!\n"},
      {"BLUE a link to GREEN",
       {plane("GREEN"), soft("GREEN", "BLUE")},
       "Plane files BLUE and GREEN are the same file!\n"},
      {"all three one file",
       {plane("GREEN"), hard("GREEN", "RED"), soft("GREEN", "BLUE")},
       "Plane files RED and BLUE are the same file!\n"},
      {"BLUE a link to RED, which is missing",
       {soft("RED", "BLUE")},
       "Plane files RED and BLUE are the same file!\n"},
      {"GREEN a link to ./BLUE, which is missing",
       {soft("./BLUE", "GREEN")},
       "Plane files BLUE and GREEN are the same file!\n"},
      {"RED a link to a link to GREEN, which is missing",
       {soft("link", "RED"), soft("GREEN", "link")},
       "Plane files RED and GREEN are the same file!\n"},
      {"GREEN a link by a whole name to RED, which is missing",
       {absolute("RED", "GREEN")},
       "Plane files RED and GREEN are the same file!\n"},
      {"GREEN a link to RED by its folder, which is missing",
       {soft("../here/RED", "GREEN")},
       "Plane files RED and GREEN are the same file!\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& program : {kSepplain, kSepdither}) {
      TempDir top;
      const fs::path dir = top / "here";
      fs::create_directory(dir);
      converter_inputs(dir);
      write_file(dir / "map", Bytes(512, 1));  // full for both converters
      for (const Make& make : c.make) make(dir);
      const FolderSnapshot before = snapshot(dir);
      const RunResult run = run_program(program, {"-cmap", "-ppic"}, dir);
      const std::string where =
          fs::path(program).filename().string() + ", " + c.name;
      EXPECT_EQ(run.status, 1) << where;
      EXPECT_EQ(run.err, c.err) << where;
      EXPECT_EQ(snapshot(dir), before) << where;
    }
  }
  // A link to a plane in another folder is a plane of its own, also where
  // its name passes through a link to that folder and back up by "..".
  for (const char* red : {"elsewhere/RED", "into/../GREEN"}) {
    TempDir dir;
    converter_inputs(dir.path());
    fs::create_directories(dir / "elsewhere" / "deeper");
    fs::create_symlink("elsewhere/deeper", dir / "into");
    fs::create_symlink(red, dir / "RED");
    const RunResult run =
        run_program(kSepplain, {"-cmap", "-ppic"}, dir.path());
    EXPECT_EQ(run.status, 0) << red << ": " << run.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "RED")) << red;
    EXPECT_TRUE(fs::is_regular_file(dir / "GREEN")) << red;
  }
}

// A plane name can lead, through /proc/self/fd/N or /dev/fd/N, to a file
// the run opens only later: the picture, or a plane opened before it. What
// each name opens is what counts, so the run refuses with nothing changed
// rather than empty its picture, write one plane into another or write into
// its own input.
TEST(ConverterPlanes, PlanesThatLeadToTheRunsOwnDescriptorsAreRefused) {
  if (programs_are_emulated()) {
    GTEST_SKIP() << "an emulator holds descriptors of its own, so the run's "
                    "are not 3 to 6";
  }
  // The run opens the picture as descriptor 3, then RED, BLUE and GREEN as
  // 4, 5 and 6.
  const struct {
    const char* plane;
    const char* link;
    std::string err;
  } cases[] = {
      {"RED", "/proc/self/fd/3", "Picture file pic is also a plane file!\n"},
      {"RED", "/dev/fd/3", "Picture file pic is also a plane file!\n"},
      {"GREEN", "/proc/self/fd/3", "Picture file pic is also a plane file!\n"},
      {"BLUE", "/proc/self/fd/4",
       "Plane files RED and BLUE are the same file!\n"},
      {"GREEN", "/dev/fd/5", "Plane files BLUE and GREEN are the same file!\n"},
      {"GREEN", "/proc/self/fd/4",
       "Plane files RED and GREEN are the same file!\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& program : {kSepplain, kSepdither}) {
      TempDir dir;
      converter_inputs(dir.path());
      write_file(dir / "map", Bytes(512, 1));  // full for both converters
      plane_inputs(dir.path());
      fs::remove(dir / c.plane);
      fs::create_symlink(c.link, dir / c.plane);
      const FolderSnapshot before = snapshot(dir.path());
      const RunResult run =
          run_program(program, {"-cmap", "-ppic"}, dir.path());
      const std::string where = fs::path(program).filename().string() + ", " +
                                c.plane + " a link to " + c.link;
      EXPECT_EQ(run.status, 1) << where;
      EXPECT_EQ(run.err, c.err) << where;
      EXPECT_EQ(snapshot(dir.path()), before) << where;
    }
  }
  // The picture is standard input, a pipe, which RED would feed for ever.
  const Bytes picture(1000, 1);
  for (const std::string& program : {kSepplain, kSepdither}) {
    TempDir dir;
    write_file(dir / "map", Bytes(512, 1));
    plane_inputs(dir.path());
    fs::remove(dir / "RED");
    fs::create_symlink("/proc/self/fd/3", dir / "RED");
    const FolderSnapshot before = snapshot(dir.path());
    RunOptions piped;
    piped.stdin_bytes = &picture;
    piped.timeout_seconds = 20;
    const RunResult run =
        run_program(program, {"-cmap", "-p/dev/stdin"}, dir.path(), piped);
    EXPECT_FALSE(run.timed_out) << program;
    EXPECT_EQ(run.status, 1) << program;
    EXPECT_EQ(run.err, "Picture file /dev/stdin is also a plane file!\n")
        << program;
    EXPECT_EQ(snapshot(dir.path()), before) << program;
  }
}

// A character device such as /dev/null keeps no bytes that could mix with
// others, so planes that lead to it are no conflict: not with each other,
// with a picture that is the device too, or with standard output and
// standard error sent there, as scripts do.
TEST(ConverterPlanes, PlanesThatLeadToACharacterDeviceAreWritten) {
  const struct {
    const char* name;
    std::vector<const char*> planes;  // links to /dev/null
    std::string picture;
    bool quiet;  // standard output and standard error to /dev/null
  } cases[] = {
      {"RED, with the streams", {"RED"}, "pic", true},
      {"BLUE and GREEN", {"BLUE", "GREEN"}, "pic", false},
      {"all three, with the streams", {"RED", "BLUE", "GREEN"}, "pic", true},
      {"RED, and the picture", {"RED"}, "/dev/null", false},
  };
  for (const auto& c : cases) {
    for (const std::string& program : {kSepplain, kSepdither}) {
      TempDir dir;
      converter_inputs(dir.path());
      write_file(dir / "map", Bytes(512, 1));
      for (const char* plane : c.planes) {
        fs::create_symlink("/dev/null", dir / plane);
      }
      RunOptions options;
      if (c.quiet) {
        options.stdout_path = "/dev/null";
        options.stderr_path = "/dev/null";
      }
      const RunResult run = run_program(
          program, {"junk", "-cmap", "-p" + c.picture}, dir.path(), options);
      const std::string where =
          fs::path(program).filename().string() + ", " + c.name;
      EXPECT_EQ(run.status, 0) << where << ": " << run.err;
      for (const char* plane : c.planes) {
        EXPECT_TRUE(fs::is_symlink(dir / plane)) << where << " " << plane;
      }
      EXPECT_TRUE(fs::is_character_file("/dev/null")) << where;
    }
  }
}

// On a file system without hard links (FAT, where link fails with EPERM),
// a lone output is still replaced, by its rename alone; a pair, which needs
// the old files kept to be put back, is refused and left as it was.
TEST(ReplacedOutputs, WithoutHardLinks) {
  TempDir dir;
  fs::create_directory(dir / "planes");
  plane_inputs(dir / "planes");
  palette_input(dir.path());
  write_file(dir / "out.ppm", {'o', 'l', 'd'});
  write_file(dir / "BIGCOLOR", Bytes(512, 0x66));
  write_file(dir / "COLORMAP", Bytes(256, 0x66));
  const TempDir report;
  RunOptions options;
  options.environment = fault_environment(1, "eperm", report / "report");
  options.environment.push_back("SEP_FAULT_ONLY=link");

  FolderSnapshot expected = snapshot(dir.path());
  const RunResult view = run_program(kSepview, {"-w5", "-dplanes", "-oout.ppm"},
                                     dir.path(), options);
  EXPECT_EQ(view.status, 0) << view.err;
  EXPECT_EQ(read_fault_report(report / "report").call, "link");
  expected["out.ppm"] = read_file(dir / "out.ppm");
  EXPECT_NE(expected["out.ppm"], (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(snapshot(dir.path()), expected);

  const RunResult map = run_program(kSepmap, {"pal"}, dir.path(), options);
  EXPECT_EQ(map.status, 1);
  EXPECT_TRUE(map.err.ends_with(
      "sepmap: can't write ./BIGCOLOR: Operation not permitted\n"))
      << map.err;
  EXPECT_EQ(snapshot(dir.path()), expected);
}

// The companions' replaced outputs, each run with its inputs and the
// outputs it replaces.
struct ReplacingRun {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;
  std::function<void(const fs::path&)> inputs;
  std::vector<std::string> outputs;
};

// A picture sepindex takes without a note: 512 x 1, two grays.
void picture_input(const fs::path& dir) {
  const std::string header = "P5 512 1 1\n";
  Bytes wide(header.begin(), header.end());
  wide.resize(header.size() + 512, 1);
  write_file(dir / "wide.pgm", wide);
}

const std::vector<ReplacingRun>& replacing_runs() {
  static const std::vector<ReplacingRun> runs = {
      {"sepmap", kSepmap, {"pal"}, palette_input, {"BIGCOLOR", "COLORMAP"}},
      {"sepindex",
       kSepindex,
       {"wide.pgm"},
       picture_input,
       {"FRACTAL.DAT", "FRACTAL.gpl"}},
      {"sepview",
       kSepview,
       {"-w5", "-o", "out.ppm"},
       plane_inputs,
       {"out.ppm"}},
  };
  return runs;
}

struct stat status_of(const fs::path& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) ADD_FAILURE() << "no " << path;
  return status;
}

// A replaced output keeps its permission bits and, where the system allows
// it (as root), its owner and group; a new one gets 0666 less the umask.
TEST(ReplacedOutputs, KeepModeAndOwner) {
  const bool root = ::geteuid() == 0;
  const mode_t modes[] = {0600, 0640, 0604};
  for (const ReplacingRun& run : replacing_runs()) {
    TempDir dir;
    run.inputs(dir.path());
    for (std::size_t i = 0; i < run.outputs.size(); ++i) {
      const fs::path output = dir / run.outputs[i];
      write_text(output, "old");
      ASSERT_EQ(::chmod(output.c_str(), modes[i]), 0);
      // Another user's file, which only root may give back to its owner.
      if (root) {
        ASSERT_EQ(::chown(output.c_str(), 65534, 65534), 0);
      }
    }
    const RunResult result =
        run_program(run.program, run.arguments, dir.path());
    ASSERT_EQ(result.status, 0) << run.name << ": " << result.err;
    for (std::size_t i = 0; i < run.outputs.size(); ++i) {
      const std::string where = std::string(run.name) + " " + run.outputs[i];
      const struct stat status = status_of(dir / run.outputs[i]);
      EXPECT_NE(read_text(dir / run.outputs[i]), "old") << where;
      EXPECT_EQ(status.st_mode & 07777, modes[i]) << where;
      if (root) {
        EXPECT_EQ(status.st_uid, 65534u) << where;
        EXPECT_EQ(status.st_gid, 65534u) << where;
      }
    }

    TempDir fresh;
    run.inputs(fresh.path());
    const mode_t previous = ::umask(027);
    const RunResult made =
        run_program(run.program, run.arguments, fresh.path());
    ::umask(previous);
    ASSERT_EQ(made.status, 0) << run.name << ": " << made.err;
    for (const std::string& output : run.outputs) {
      const struct stat status = status_of(fresh / output);
      EXPECT_EQ(status.st_mode & 07777, 0640u) << run.name << " " << output;
      EXPECT_EQ(status.st_uid, ::geteuid()) << run.name << " " << output;
    }
  }
}

// An output the user may not write is refused, as opening it would be,
// rather than replaced behind the user's back: one the user owns without
// write permission, and another's. So is another's that the user may write
// in a sticky folder (mode 1777, as /tmp), where only a file's owner may
// rename over it or remove it: refused before anything is made, it leaves
// no temporary and no link to the old file that the user could not remove.
// Root may write and rename them all, and replaces them.
TEST(ReplacedOutputs, AFileTheUserMayNotWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  if (!others_may_reach(fs::temp_directory_path())) {
    GTEST_SKIP() << "the temporary folder " << fs::temp_directory_path()
                 << " is out of other users' reach";
  }
  const std::pair<uid_t, gid_t> nobody = {65534, 65534};
  const struct {
    const char* name;
    uid_t owner;
    mode_t mode;
    uid_t folder_owner;
    mode_t folder_mode;
    const char* reason;
  } kinds[] = {
      {"read-only", 65534, 0444, 65534, 0700, "Permission denied"},
      {"another's", 0, 0644, 65534, 0700, "Permission denied"},
      {"another's in a sticky folder", 0, 0666, 0, 01777,
       "Operation not permitted"},
  };
  for (const ReplacingRun& run : replacing_runs()) {
    // Files of its own that it may write, nobody replaces.
    TempDir own;
    run.inputs(own.path());
    for (const std::string& output : run.outputs)
      write_text(own / output, "old");
    for (const auto& entry : fs::recursive_directory_iterator(own.path())) {
      ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chown(own.path().c_str(), 65534, 65534), 0);
    RunOptions as_nobody;
    as_nobody.user = nobody;
    const RunResult allowed =
        run_program(run.program, run.arguments, own.path(), as_nobody);
    ASSERT_EQ(allowed.status, 0) << run.name << ": " << allowed.err;
    for (const std::string& output : run.outputs) {
      EXPECT_NE(read_text(own / output), "old") << run.name << " " << output;
    }

    for (const auto& kind : kinds) {
      for (std::size_t refused = 0; refused < run.outputs.size(); ++refused) {
        TempDir dir;
        run.inputs(dir.path());
        for (std::size_t i = 0; i < run.outputs.size(); ++i) {
          write_text(dir / run.outputs[i], "old");
        }
        fs::path path = dir / run.outputs[refused];
        ASSERT_EQ(::chmod(path.c_str(), kind.mode), 0);
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
          if (entry.path() != path) {
            ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
          }
        }
        ASSERT_EQ(::chown(path.c_str(), kind.owner, kind.owner), 0);
        ASSERT_EQ(
            ::chown(dir.path().c_str(), kind.folder_owner, kind.folder_owner),
            0);
        ASSERT_EQ(::chmod(dir.path().c_str(), kind.folder_mode), 0);
        const std::string where = std::string(run.name) + ", " + kind.name +
                                  " " + run.outputs[refused];
        const FolderSnapshot before = snapshot(dir.path());
        const RunResult result =
            run_program(run.program, run.arguments, dir.path(), as_nobody);
        EXPECT_EQ(result.status, 1) << where;
        const std::string named = run.program == kSepview
                                      ? run.outputs[refused]
                                      : "./" + run.outputs[refused];
        EXPECT_TRUE(result.err.ends_with(": can't write " + named + ": " +
                                         kind.reason + "\n"))
            << where << ": " << result.err;
        EXPECT_EQ(snapshot(dir.path()), before) << where;

        const RunResult as_root =
            run_program(run.program, run.arguments, dir.path());
        EXPECT_EQ(as_root.status, 0) << where << ": " << as_root.err;
        EXPECT_NE(read_text(path), "old") << where;
        EXPECT_EQ(status_of(path).st_mode & 07777, kind.mode) << where;
      }
    }
  }
}

// An output that is a symbolic link stays one, and the file it leads to,
// in another folder or at the end of a chain of links, is replaced, with
// the temporary beside it; a link to nothing yet makes the file where it
// leads. A link to something that cannot be replaced (a folder, a device)
// is refused, and the device is left alone.
TEST(ReplacedOutputs, ALinkStaysAndWhatItLeadsToIsReplaced) {
  for (const ReplacingRun& run : replacing_runs()) {
    TempDir clean;
    run.inputs(clean.path());
    ASSERT_EQ(run_program(run.program, run.arguments, clean.path()).status, 0);

    TempDir dir;
    fs::create_directories(dir / "work");
    fs::create_directories(dir / "elsewhere" / "deeper");
    run.inputs(dir / "work");
    for (std::size_t i = 0; i < run.outputs.size(); ++i) {
      const std::string& output = run.outputs[i];
      if (i == 0) {
        // Relative, into another folder, through a second link.
        write_text(dir / "elsewhere" / "deeper" / output, "old");
        fs::create_symlink("deeper/" + output, dir / "elsewhere" / output);
        fs::create_symlink("../elsewhere/" + output, dir / "work" / output);
      } else {
        // Absolute, to nothing yet.
        fs::create_symlink(dir / "elsewhere" / ("new-" + output),
                           dir / "work" / output);
      }
    }
    const RunResult result =
        run_program(run.program, run.arguments, dir / "work");
    ASSERT_EQ(result.status, 0) << run.name << ": " << result.err;
    for (std::size_t i = 0; i < run.outputs.size(); ++i) {
      const std::string& output = run.outputs[i];
      const std::string where = std::string(run.name) + " " + output;
      EXPECT_TRUE(fs::is_symlink(dir / "work" / output)) << where;
      const fs::path led_to = i == 0 ? dir / "elsewhere" / "deeper" / output
                                     : dir / "elsewhere" / ("new-" + output);
      EXPECT_FALSE(fs::is_symlink(led_to)) << where;
      EXPECT_EQ(read_file(led_to), read_file(clean / output)) << where;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "elsewhere" / run.outputs[0]));
    EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{}) << run.name;

    for (const fs::path& unreplaceable :
         {fs::path("/dev/null"), dir / "work"}) {
      TempDir refused;
      run.inputs(refused.path());
      fs::create_symlink(unreplaceable, refused / run.outputs.back());
      const FolderSnapshot before = snapshot(refused.path());
      const RunResult r =
          run_program(run.program, run.arguments, refused.path());
      const std::string where =
          std::string(run.name) + " to " + unreplaceable.string();
      if (run.program == kSepview) {
        // Written in place, as sepview writes to standard output, or not at
        // all.
        EXPECT_EQ(r.status, unreplaceable == "/dev/null" ? 0 : 1) << where;
      } else {
        EXPECT_EQ(r.status, 1) << where;
        EXPECT_TRUE(r.err.ends_with(": can't write ./" + run.outputs.back() +
                                    ": not a regular file\n"))
            << where << ": " << r.err;
      }
      EXPECT_EQ(snapshot(refused.path()), before) << where;
      EXPECT_TRUE(fs::is_character_file("/dev/null")) << where;
    }
  }
}

// Two outputs of one run that lead to one file through a symbolic link are
// refused before either is replaced: the file would otherwise hold the last
// one's bytes, with a success. (Hard links need nothing: each name gets a
// file of its own.)
TEST(ReplacedOutputs, OutputsThatLeadToOneFileAreRefused) {
  for (const ReplacingRun& run : replacing_runs()) {
    if (run.outputs.size() < 2) continue;
    TempDir dir;
    run.inputs(dir.path());
    write_text(dir / run.outputs[0], "old");
    fs::create_symlink(run.outputs[0], dir / run.outputs[1]);
    const FolderSnapshot before = snapshot(dir.path());
    const RunResult r = run_program(run.program, run.arguments, dir.path());
    EXPECT_EQ(r.status, 1) << run.name;
    EXPECT_TRUE(r.err.ends_with(": can't write ./" + run.outputs[1] +
                                ": the same file as ./" + run.outputs[0] +
                                "\n"))
        << run.name << ": " << r.err;
    EXPECT_EQ(snapshot(dir.path()), before) << run.name;
  }
}

// An output that leads to the file a companion reads would replace that
// input with what was made of it: refused before anything is written,
// whatever route leads there, and by what the input opened, not its name.
// (sepview's input is its planes, refused in its own words.)
TEST(ReplacedOutputs, AnOutputThatIsAnInputIsRefused) {
  const struct {
    const char* name;
    std::function<void(const fs::path& dir, const std::string& output,
                       const std::string& input)>
        make;
    std::string input_prefix;  // how the command line names the input
  } routes[] = {
      {"a symbolic link",
       [](const fs::path& dir, const std::string& output,
          const std::string& input) {
         fs::create_symlink(input, dir / output);
       },
       ""},
      {"a link through ..",
       [](const fs::path& dir, const std::string& output,
          const std::string& input) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("sub/../" + input, dir / output);
       },
       ""},
      {"a hard link",
       [](const fs::path& dir, const std::string& output,
          const std::string& input) {
         fs::create_hard_link(dir / input, dir / output);
       },
       ""},
      {"the input named through /proc",
       [](const fs::path& dir, const std::string& output,
          const std::string& input) {
         fs::create_symlink(dir / input, dir / output);
       },
       "/proc/self/cwd/"},
  };
  for (const ReplacingRun& run : replacing_runs()) {
    if (run.program == kSepview) continue;
    for (const std::string& output : run.outputs) {
      for (const auto& route : routes) {
        TempDir dir;
        run.inputs(dir.path());
        std::vector<std::string> arguments = run.arguments;
        const std::string input = arguments.back();
        arguments.back() = route.input_prefix + input;
        route.make(dir.path(), output, input);
        const Bytes before_input = read_file(dir / input);
        const FolderSnapshot before = snapshot(dir.path());
        const RunResult r = run_program(run.program, arguments, dir.path());
        const std::string where =
            std::string(run.name) + " " + output + " as " + route.name;
        EXPECT_EQ(r.status, 1) << where;
        EXPECT_EQ(r.out, "") << where;
        // One line, after sepmap's note of a short palette as for any
        // output that cannot be written.
        const std::string line = std::string(run.name) + ": can't write ./" +
                                 output + ": the same file as " +
                                 arguments.back() + "\n";
        EXPECT_TRUE(r.err == line || r.err.ends_with("\n" + line))
            << where << ": " << r.err;
        EXPECT_EQ(snapshot(dir.path()), before) << where;
        EXPECT_EQ(read_file(dir / input), before_input) << where;
      }
    }
  }
}

// A plane past the file-size limit (ulimit -f) is a failed write, with
// its line and status 1, not a run that SIGXFSZ ends without a word.
TEST(ConverterPlanes, APlanePastTheFileSizeLimitIsAFailedWrite) {
  // kernel_run, which the benchmarks and tests run, starts as the
  // converters do.
  const std::pair<std::string, std::vector<std::string>> runs[] = {
      {kSepplain, {"-cmap"}},
      {kSepdither, {"-cmap"}},
      {kKernelRun, {"scalar", "plain", "-cmap"}}};
  for (const auto& [converter, arguments] : runs) {
    TempDir dir;
    write_file(dir / "map", Bytes(512, 7));
    write_file(dir / "FRACTAL.DAT", Bytes(8192, 1));
    RunOptions options;
    options.file_size_limit = 200;  // each plane is 1024 bytes
    const RunResult r = run_program(converter, arguments, dir.path(), options);
    EXPECT_EQ(r.signal, 0) << converter;
    EXPECT_EQ(r.status, 1) << converter;
    EXPECT_EQ(r.err, "Can't write red file RED!\n") << converter;
  }
}

// Every plane name is examined before any of the reasons to stop is
// chosen: an input that is a plane outweighs a plane that cannot be
// examined.
TEST(ConverterPlanes, AnInputThatIsAPlaneIsNamedFirst) {
  TempDir dir;
  converter_inputs(dir.path());
  write_file(dir / "map", Bytes(512, 1));  // full for both converters
  write_file(dir / "BLUE", Bytes(512, 3));
  fs::create_symlink("RED", dir / "RED");  // a loop: stat fails with ELOOP
  const FolderSnapshot before = snapshot(dir.path());
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"-cmap", "-pBLUE"}, "Picture file BLUE is also a plane file!\n"},
      {{"-cBLUE", "-ppic"}, "Mapfile BLUE is also a plane file!\n"},
      {{"-cmap", "-ppic"}, "Can't open red file RED!\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& program : {kSepplain, kSepdither}) {
      const RunResult run = run_program(program, c.arguments, dir.path());
      const std::string where =
          program + " " + ::testing::PrintToString(c.arguments);
      EXPECT_EQ(run.status, 1) << where;
      EXPECT_EQ(run.err, c.err) << where;
      EXPECT_EQ(snapshot(dir.path()), before) << where;
    }
  }
}

// An overlay mounted for one test, unmounted after it.
class Overlay {
 public:
  explicit Overlay(const fs::path& dir) : merged_(dir / "merged") {
    for (const char* layer : {"lower", "upper", "work", "merged"}) {
      fs::create_directory(dir / layer);
    }
    const std::string options = "lowerdir=" + (dir / "lower").string() +
                                ",upperdir=" + (dir / "upper").string() +
                                ",workdir=" + (dir / "work").string();
    mounted_ =
        ::mount("overlay", merged_.c_str(), "overlay", 0, options.c_str()) == 0;
  }
  ~Overlay() {
    if (mounted_) static_cast<void>(::umount(merged_.c_str()));
  }
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path merged_;
  bool mounted_ = false;
};

// A file of an overlay has the overlay's device but the inode number of
// the file beneath it in the upper layer, which a plane can name: what
// the names open decides, beyond the device and the inode.
TEST(ConverterPlanes, AnInputBeneathAnOverlayIsAPlaneToo) {
  TempDir dir;
  const Overlay overlay(dir.path());
  if (!overlay.mounted()) {
    GTEST_SKIP() << "this process may not mount an overlay";
  }
  const fs::path merged = dir / "merged";
  const fs::path upper = dir / "upper";
  const struct {
    std::vector<std::string> arguments;
    const char* plane;
    const char* beneath;  // the upper layer's file the plane leads to
    std::string err;
  } cases[] = {
      {{"-cmap", "-ppic"},
       "RED",
       "pic",
       "Picture file pic is also a plane file!\n"},
      {{"-cmap", "-ppic"},
       "GREEN",
       "pic",
       "Picture file pic is also a plane file!\n"},
      {{"-cmap", "-ppic"},
       "BLUE",
       "map",
       "Mapfile map is also a plane file!\n"},
      {{"-cmap", "-ppic"},
       "GREEN",
       "BLUE",
       "Plane files BLUE and GREEN are the same file!\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& program : {kSepplain, kSepdither}) {
      for (const auto& entry : fs::directory_iterator(merged)) {
        fs::remove(entry.path());
      }
      converter_inputs(merged);
      write_file(merged / "map", Bytes(512, 1));  // full for both converters
      if (c.plane != std::string("BLUE")) write_file(merged / "BLUE", {42});
      fs::create_symlink(upper / c.beneath, merged / c.plane);
      const FolderSnapshot before = snapshot(merged);
      const RunResult run = run_program(program, c.arguments, merged);
      const std::string where = program + " " + c.plane + " -> " + c.beneath;
      EXPECT_EQ(run.status, 1) << where;
      EXPECT_EQ(run.err, c.err) << where;
      EXPECT_EQ(snapshot(merged), before) << where;
    }
  }
}

}  // namespace
}  // namespace tests

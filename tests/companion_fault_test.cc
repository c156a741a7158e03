// The companions' every file call made to fail in turn, or interrupted by a
// signal, and two runs into one folder at once. The rule for every run: one
// that fails says so (status 1 and one of its lines) and leaves the folder
// exactly as it was; one that succeeds leaves what a clean run leaves (as
// every run must that a signal ignored from its start meets); one that a
// signal ends leaves every output either old or new, all together, and no
// temporary file.
//
// A scenario is a program, its arguments and the folder it runs in; a new
// program's runs are new rows in the table of scenarios.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <iostream>
#include <set>
#include <thread>

#include "folder_snapshot.h"
#include "format_encoders.h"
#include "test_support.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

void planes_in(const fs::path& dir) {
  fs::create_directories(dir);
  write_file(dir / "RED", {0x90, 0x09, 0xFF});
  write_file(dir / "GREEN", {0x50, 0x05, 0x0F});
  write_file(dir / "BLUE", {0x20, 0x0F, 0xF0});
}

// The lines a failure may give when the failed call was on a file whose
// name is `stem` or the name of one of its temporaries ".STEM.*", each
// without the reason that follows it.
struct FileLines {
  std::string stem;
  std::vector<std::string> lines;
};

struct Scenario {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;
  std::function<void(const fs::path&)> setup;
  std::vector<FileLines> lines;

  // The lines that a failure of a call on `file` may give: those of its
  // stem, or of any file when the call was on none of them (the folder).
  std::vector<std::string> lines_for(const std::string& file) const {
    std::vector<std::string> all;
    for (const FileLines& f : lines) {
      if (file == f.stem || file.starts_with("." + f.stem + ".")) {
        return f.lines;
      }
      all.insert(all.end(), f.lines.begin(), f.lines.end());
    }
    return all;
  }
};

// Four pixels of four colors in each format the build reads, PPM first,
// each with the name of its file.
std::vector<std::pair<std::string, Bytes>> four_pixel_pictures() {
  const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 255,
                      0, 0, 255, 255, 9, 9, 9, 255};
  std::vector<std::pair<std::string, Bytes>> pictures = {
      {"pic.ppm", {'P', '6', ' ', '2', ' ', '2', ' ', '2', '5', '5', '\n',
                   255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}},
  };
  BmpPicture bmp;
  bmp.width = 2;
  bmp.height = -2;
  bmp.raster = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 9, 9, 9, 0};
  pictures.emplace_back("pic.bmp", encode_bmp(bmp));
#if SEP_HAVE_JPEG
  JpegPicture jpeg;
  jpeg.width = 2;
  jpeg.height = 2;
  jpeg.samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  jpeg.orientation = 3;
  pictures.emplace_back("pic.jpg", encode_jpeg(jpeg));
#endif
#if SEP_HAVE_GIF
  GifPicture gif;
  gif.screen_width = 2;
  gif.screen_height = 2;
  gif.global_table = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  gif.frames = {{0, 0, 2, 2, {}, true, -1, {0, 1, 2, 3}}};
  pictures.emplace_back("pic.gif", encode_gif(gif));
#endif
#if SEP_HAVE_WEBP
  pictures.emplace_back("pic.webp", encode_webp(2, 2, rgba, true));
  pictures.emplace_back("lossy.webp", encode_webp(2, 2, rgba, false));
#endif
#if SEP_HAVE_WEBP_ANIMATION
  pictures.emplace_back("animated.webp",
                        encode_animated_webp(2, 2, {rgba, Bytes(16, 100)}));
#endif
  const std::vector<std::uint16_t> rgb = {255, 0, 0, 0, 255, 0,
                                          0, 0, 255, 9, 9, 9};
#if SEP_HAVE_TIFF
  TiffPicture tiff;
  tiff.width = 2;
  tiff.height = 2;
  tiff.samples = rgb;
  tiff.compression = 5;  // LZW
  pictures.emplace_back("pic.tif", encode_tiff({tiff}));
#endif
#if SEP_HAVE_HEIF
  HeifPicture heif;
  heif.width = 2;
  heif.height = 2;
  heif.samples = rgb;
  pictures.emplace_back("pic.heic", encode_heif(heif));
  heif.avif = true;
  pictures.emplace_back("pic.avif", encode_heif(heif));
#endif
#if SEP_HAVE_JXL
  JxlPicture jxl;
  jxl.width = 2;
  jxl.height = 2;
  jxl.samples = rgb;
  pictures.emplace_back("pic.jxl", encode_jxl(jxl));
#endif
  return pictures;
}

// sepindex run with `options` on the picture `file`, whose bytes are
// `bytes`, replacing both of its outputs.
Scenario sepindex_replacing_outputs(const char* name,
                                    std::vector<std::string> options,
                                    const std::string& file,
                                    const Bytes& bytes) {
  options.push_back(file);
  return {name,
          kSepindex,
          options,
          [file, bytes](const fs::path& dir) {
            write_file(dir / file, bytes);
            write_text(dir / "FRACTAL.DAT", "older indices");
            write_text(dir / "FRACTAL.gpl", "GIMP Palette\n1 2 3\n");
          },
          {{file, {"sepindex: can't read " + file}},
           {"FRACTAL.DAT", {"sepindex: can't write ./FRACTAL.DAT"}},
           {"FRACTAL.gpl", {"sepindex: can't write ./FRACTAL.gpl"}}}};
}

// The sepindex scenario for each reader but the PPM's, one picture of each
// format: a reader decodes in memory and makes no file calls of its own
// (CompanionCalls below holds that), but it allocates, and the fault of
// each allocation in turn reaches it only from its own format's picture.
std::vector<Scenario> with_readers(std::vector<Scenario> rows) {
  static constexpr struct {
    const char* file;
    const char* scenario;
  } kReaders[] = {{"pic.bmp", "sepindex reading a BMP"},
                  {"pic.jpg", "sepindex reading a JPEG"},
                  {"pic.gif", "sepindex reading a GIF"},
                  {"pic.webp", "sepindex reading a WebP"},
                  {"pic.tif", "sepindex reading a TIFF"},
                  {"pic.heic", "sepindex reading a HEIC"},
                  {"pic.avif", "sepindex reading an AVIF"},
                  {"pic.jxl", "sepindex reading a JPEG XL"}};
  for (const auto& [file, bytes] : four_pixel_pictures()) {
    const auto reader =
        std::find_if(std::begin(kReaders), std::end(kReaders),
                     [&](const auto& r) { return file == r.file; });
    if (reader == std::end(kReaders)) continue;
    rows.push_back(
        sepindex_replacing_outputs(reader->scenario, {"-n", "3"}, file, bytes));
  }
  return rows;
}

const std::vector<Scenario>& scenarios() {
  const Bytes four_colors = text("P3 2 2 255 255 0 0 0 255 0 0 0 255 9 9 9\n");
  static const std::vector<Scenario> table = with_readers({
    {"sepmap replacing both colormaps",
     kSepmap,
     {"pal"},
     [](const fs::path& dir) {
       write_text(dir / "pal", "GIMP Palette\n10 200 30\n250 250 0\n");
       write_file(dir / "COLORMAP", Bytes(256, 0x55));
       write_file(dir / "BIGCOLOR", Bytes(512, 0x66));
     },
     {{"pal", {"sepmap: can't read pal"}},
      {"BIGCOLOR", {"sepmap: can't write ./BIGCOLOR"}},
      {"COLORMAP", {"sepmap: can't write ./COLORMAP"}}}},
    {"sepmap making both colormaps in a folder",
     kSepmap,
     {"-d", "out", "pal"},
     [](const fs::path& dir) {
       write_text(dir / "pal", "0 0 0\n128 128 128\n255 255 255\n");
       fs::create_directory(dir / "out");
     },
     {{"pal", {"sepmap: can't read pal"}},
      {"BIGCOLOR", {"sepmap: can't write out/BIGCOLOR"}},
      {"COLORMAP", {"sepmap: can't write out/COLORMAP"}}}},
    {"sepview replacing a PPM",
     kSepview,
     {"-w7", "-o", "out.ppm"},
     [](const fs::path& dir) {
       planes_in(dir);
       write_text(dir / "out.ppm", "an older picture");
     },
     {{"RED",
       {"sepview: can't open plane file ./RED",
        "sepview: can't read plane file ./RED"}},
      {"GREEN",
       {"sepview: can't open plane file ./GREEN",
        "sepview: can't read plane file ./GREEN"}},
      {"BLUE",
       {"sepview: can't open plane file ./BLUE",
        "sepview: can't read plane file ./BLUE"}},
      {"out.ppm", {"sepview: can't write out.ppm"}}}},
    // Four colors made three: the quantizer runs too.
    sepindex_replacing_outputs("sepindex replacing both outputs",
                               {"-n", "3"}, "pic.ppm", four_colors),
    sepindex_replacing_outputs("sepindex scaling and diffusing",
                               {"-e", "-s", "3"}, "pic.ppm", four_colors),
    // The refinement's two blurs are measured on two threads.
    sepindex_replacing_outputs("sepindex diffusing and refining",
                               {"-e", "-r", "2", "-s", "3"}, "pic.ppm",
                               four_colors),
#if SEP_HAVE_PNG
    {"sepview making a PNG in a folder",
     kSepview,
     {"-dplanes", "-o", "pictures/out.png"},
     [](const fs::path& dir) {
       planes_in(dir / "planes");
       fs::create_directory(dir / "pictures");
     },
     {{"RED",
       {"sepview: can't open plane file planes/RED",
        "sepview: can't read plane file planes/RED"}},
      {"GREEN",
       {"sepview: can't open plane file planes/GREEN",
        "sepview: can't read plane file planes/GREEN"}},
      {"BLUE",
       {"sepview: can't open plane file planes/BLUE",
        "sepview: can't read plane file planes/BLUE"}},
      {"out.png", {"sepview: can't write pictures/out.png"}}}},
#endif
  });
  return table;
}

struct Outcome {
  RunResult run;
  FaultReport report;
  FolderSnapshot before, after;
};

Outcome run_scenario(const Scenario& scenario, long fail_at,
                     const std::string& kind) {
  const TempDir dir, report_dir;
  scenario.setup(dir.path());
  RunOptions options;
  options.timeout_seconds = 30;
  options.environment = fault_environment(fail_at, kind, report_dir / "report");
  Outcome outcome;
  outcome.before = snapshot(dir.path());
  outcome.run =
      run_program(scenario.program, scenario.arguments, dir.path(), options);
  outcome.report = read_fault_report(report_dir / "report");
  outcome.after = snapshot(dir.path());
  return outcome;
}

// The names of the files a run wrote, new or changed.
std::vector<std::string> written_between(const FolderSnapshot& before,
                                         const FolderSnapshot& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    const auto old = before.find(name);
    if (old == before.end() || old->second != bytes) {
      names.push_back(fs::path(name).filename().string());
    }
  }
  return names;
}

// Whether an EIO or ENOSPC from `call` on `file` may leave the run
// successful: closing a file that was only read loses nothing, and removing
// the old files comes after the new ones are in place for good.
bool may_succeed_despite(const std::string& call, const std::string& file,
                         const std::vector<std::string>& written) {
  if (call.starts_with("unlink")) return true;
  return call == "close" && !file.starts_with(".") &&
         std::find(written.begin(), written.end(), file) == written.end();
}

// A scenario, by its place in the table, and a kind of fault.
using ScenarioAndKind = std::tuple<std::size_t, std::string>;

std::string test_name(const ::testing::TestParamInfo<ScenarioAndKind>& info) {
  std::string name = scenarios()[std::get<0>(info.param)].name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + std::get<1>(info.param);
}

// Runs `scenario` with a fault of `kind` at call 1, 2, 3, ... until a run
// makes fewer calls than that, and hands each run to `check` with the words
// that say which it was. Gives the number of runs checked.
std::size_t each_call_in_turn(
    const Scenario& scenario, const std::string& kind,
    const std::function<void(const Outcome&, const std::string&)>& check) {
  std::size_t checked = 0;
  for (long n = 1;; ++n) {
    const Outcome o = run_scenario(scenario, n, kind);
    const std::string where = std::string(scenario.name) + ", " + kind +
                              " at call " + std::to_string(n) + " (" +
                              o.report.call + " " + o.report.file + ")";
    if (o.run.timed_out || o.report.calls == 0) {
      ADD_FAILURE() << "hung, or no report: " << where;
      return checked;
    }
    if (o.report.calls < n) return checked;
    ++checked;
    check(o, where);
  }
}

class CompanionFaults : public ::testing::TestWithParam<ScenarioAndKind> {};

TEST_P(CompanionFaults, EveryCallFailsInTurn) {
  const auto& [index, kind] = GetParam();
  const Scenario& scenario = scenarios()[index];
  const Outcome clean = run_scenario(scenario, 0, "eio");
  ASSERT_EQ(clean.run.status, 0) << clean.run.err;
  ASSERT_GT(clean.report.calls, 0) << "the fault library was not loaded";
  const std::vector<std::string> written =
      written_between(clean.before, clean.after);
  ASSERT_FALSE(written.empty()) << "a clean run wrote nothing";
  const std::size_t checked = each_call_in_turn(
      scenario, kind, [&](const Outcome& o, const std::string& where) {
        EXPECT_GE(o.run.status, 0) << "crashed: " << where;
        const bool must_fail =
            ((kind == "eio" || kind == "enospc") &&
             !may_succeed_despite(o.report.call, o.report.file, written)) ||
            (kind == "zero" && o.report.call == "write");
        if (!must_fail) {
          EXPECT_EQ(o.run.status, 0) << o.run.err << where;
          EXPECT_EQ(o.run.err, clean.run.err) << where;
          // Only a file that could not be removed may stay behind.
          FolderSnapshot kept = o.after;
          if (o.report.call.starts_with("unlink")) {
            for (const std::string& name :
                 added_names(o.before, clean.after, o.after)) {
              kept.erase(name);
            }
          }
          EXPECT_EQ(kept, clean.after) << where;
          return;
        }
        EXPECT_EQ(o.run.status, 1) << where;
        const std::vector<std::string> lines =
            error_lines(o.run.err, clean.run.err);
        // The cause is the one injected: a write that moved nothing is
        // reported as EIO.
        const std::string reason =
            std::string(": ") + std::strerror(kind == "enospc" ? ENOSPC : EIO) +
            "\n";
        const std::vector<std::string> allowed =
            scenario.lines_for(o.report.file);
        EXPECT_TRUE(lines.size() == 1 &&
                    std::any_of(allowed.begin(), allowed.end(),
                                [&](const std::string& line) {
                                  return lines[0] == line + reason;
                                }))
            << "said " << ::testing::PrintToString(lines) << ": " << where;
        EXPECT_EQ(o.after, o.before) << where;
      });
  std::cout << "companion fault injection: checked " << checked << " runs\n";
  EXPECT_GT(checked, 0u);
}

// A file is on the device only once it is synced, and its name once its
// folder is: each output and the folder are synced before the run ends.
TEST(CompanionSyncs, EveryOutputAndItsFolder) {
  for (const Scenario& scenario : scenarios()) {
    const Outcome clean = run_scenario(scenario, 0, "eio");
    ASSERT_EQ(clean.run.status, 0) << clean.run.err << scenario.name;
    const std::vector<std::string> written =
        written_between(clean.before, clean.after);
    ASSERT_FALSE(written.empty()) << scenario.name;
    // What each fsync was on: the failed one's file, fsync by fsync.
    std::set<std::string> synced;
    for (long n = 1;; ++n) {
      const TempDir dir, report_dir;
      scenario.setup(dir.path());
      RunOptions options;
      options.environment = fault_environment(n, "eio", report_dir / "report");
      options.environment.push_back("SEP_FAULT_ONLY=fsync");
      run_program(scenario.program, scenario.arguments, dir.path(), options);
      const FaultReport report = read_fault_report(report_dir / "report");
      if (report.calls < n) break;
      synced.insert(report.file);
    }
    const auto temporary_of = [](const std::string& file,
                                 const std::string& name) {
      return file.starts_with("." + name + ".");
    };
    for (const std::string& name : written) {
      EXPECT_TRUE(std::any_of(
          synced.begin(), synced.end(),
          [&](const std::string& file) { return temporary_of(file, name); }))
          << name << " unsynced: " << scenario.name;
    }
    // Whatever was synced that is no output's temporary is the folder.
    EXPECT_TRUE(std::any_of(synced.begin(), synced.end(),
                            [&](const std::string& file) {
                              return std::none_of(
                                  written.begin(), written.end(),
                                  [&](const std::string& name) {
                                    return temporary_of(file, name);
                                  });
                            }))
        << "the folder unsynced: " << scenario.name;
  }
}

// sepindex decodes every format from the whole input in memory: a picture
// of any format costs a run the file calls of the PPM's, so each reader's
// scenario meets the same file faults and only its allocations differ. A
// reader whose library made file calls of its own (opening a file, say)
// would fail here, and its scenario would need lines for them.
TEST(CompanionCalls, EveryPictureFormatCostsTheCallsOfAPpm) {
  long ppm_calls = 0;
  for (const auto& [file, bytes] : four_pixel_pictures()) {
    const TempDir dir, report_dir;
    write_file(dir / "pic", bytes);
    RunOptions options;
    options.environment = fault_environment(0, "eio", report_dir / "report");
    const RunResult run =
        run_program(kSepindex, {"-n", "3", "pic"}, dir.path(), options);
    ASSERT_EQ(run.status, 0) << file << ": " << run.err;
    const long calls = read_fault_report(report_dir / "report").calls;
    ASSERT_GT(calls, 0) << "the fault library was not loaded";
    if (ppm_calls == 0) ppm_calls = calls;
    EXPECT_EQ(calls, ppm_calls) << file;
  }
}

// The refinement asks how many processors the machine has, which reads a
// file of the system's: a run without passes to give them asks nothing.
TEST(CompanionCalls, TheProcessorsAreCountedOnlyForRefinementPasses) {
  const struct {
    std::vector<std::string> options;
    bool counted;
  } cases[] = {{{"-n", "3"}, false},
               {{"-e"}, false},
               {{"-e", "-r", "0"}, false},
               {{"-e", "-r", "1"}, true}};
  for (const auto& c : cases) {
    const TempDir dir, report_dir;
    write_file(dir / "pic.ppm", four_pixel_pictures().front().second);
    RunOptions options;
    options.environment = fault_environment(0, "eio", report_dir / "report");
    options.environment.push_back("SEP_FAULT_ONLY=get_nprocs");
    std::vector<std::string> arguments = c.options;
    arguments.push_back("pic.ppm");
    const std::string where = ::testing::PrintToString(arguments);
    const RunResult run =
        run_program(kSepindex, arguments, dir.path(), options);
    ASSERT_EQ(run.status, 0) << run.err << where;
    ASSERT_TRUE(fs::exists(report_dir / "report"))
        << "the fault library was not loaded";
    EXPECT_EQ(read_fault_report(report_dir / "report").calls > 0, c.counted)
        << where;
  }
}

// A signal that ends a run at any of its file calls leaves the outputs all
// old or all new, and no temporary file.
class CompanionSignals : public ::testing::TestWithParam<ScenarioAndKind> {};

TEST_P(CompanionSignals, ASignalAtAnyCallLeavesNoTemporary) {
  const auto& [index, kind] = GetParam();
  const Scenario& scenario = scenarios()[index];
  const Outcome clean = run_scenario(scenario, 0, "eio");
  ASSERT_EQ(clean.run.status, 0) << clean.run.err;
  const int signal = kind == "sigint" ? SIGINT : SIGTERM;
  const std::size_t checked = each_call_in_turn(
      scenario, kind, [&](const Outcome& o, const std::string& where) {
        EXPECT_EQ(o.run.signal, signal) << where;
        EXPECT_TRUE(o.after == o.before || o.after == clean.after) << where;
      });
  std::cout << "companion signals: checked " << checked << " runs\n";
  EXPECT_GT(checked, 0u);
}

// Every signal whose default action ends a program, SIGKILL and SIGSTOP
// aside, which nothing can catch: raised while the temporaries are written
// it leaves the outputs old, raised at a rename it waits until they are all
// new, and either way it ends the run and leaves no temporary file. A
// scenario a test, as each is some hundreds of runs.
class CompanionEndingSignals : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CompanionEndingSignals, EveryEndingSignalLeavesNoTemporary) {
  const int signals[] = {
      SIGHUP,    SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,
      SIGFPE,    SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,  SIGTERM,
      SIGXCPU,   SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,  SIGRTMIN,
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
#ifdef SIGPWR
      SIGPWR,
#endif
  };
  const Scenario& scenario = scenarios()[GetParam()];
  const Outcome clean = run_scenario(scenario, 0, "eio");
  ASSERT_EQ(clean.run.status, 0) << clean.run.err;
  for (const int signal : signals) {
    for (const char* only : {"write", "rename"}) {
      for (long n = 1;; ++n) {
        const TempDir dir, report_dir;
        scenario.setup(dir.path());
        RunOptions options;
        options.timeout_seconds = 30;
        options.environment =
            fault_environment(n, "signal", report_dir / "report");
        options.environment.push_back("SEP_FAULT_ONLY=" + std::string(only));
        options.environment.push_back("SEP_FAULT_SIGNAL=" +
                                      std::to_string(signal));
        // AddressSanitizer's handlers for these would stand in the
        // programs' way; without a sanitizer the setting does nothing.
        options.environment.push_back(
            "ASAN_OPTIONS=verify_asan_link_order=0:handle_segv=0:"
            "handle_sigbus=0:handle_sigfpe=0");
        const FolderSnapshot before = snapshot(dir.path());
        const RunResult run = run_program(scenario.program, scenario.arguments,
                                          dir.path(), options);
        if (read_fault_report(report_dir / "report").calls < n) break;
        const std::string where = std::string(scenario.name) + ", " +
                                  strsignal(signal) + " at " + only + " " +
                                  std::to_string(n);
        EXPECT_EQ(run.signal, signal) << where << ": " << run.err;
        EXPECT_EQ(snapshot(dir.path()),
                  std::string(only) == "write" ? before : clean.after)
            << where;
        // The first write of each file is as good as any other.
        if (std::string(only) == "write") break;
      }
    }
  }
}

// A write past the file-size limit (ulimit -f) fails as a full disk would,
// instead of SIGXFSZ ending the run with its temporaries left behind.
TEST(CompanionLimits, AFileTooLargeIsAFailedWrite) {
  // Each run's first output is longer than the limit, its messages shorter.
  constexpr long kLimit = 200;
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    std::function<void(const fs::path&)> setup;
    std::string err;
  } runs[] = {
      {kSepmap,
       {"pal"},
       [](const fs::path& dir) {
         write_text(dir / "pal", "GIMP Palette\n10 200 30\n");
         write_file(dir / "BIGCOLOR", Bytes(512, 0x66));
       },
       "sepmap: note: pal has 1 color; indices 1 to 255 get code 0\n"
       "sepmap: can't write ./BIGCOLOR: File too large\n"},
      {kSepindex,
       {"wide.pgm"},
       [](const fs::path& dir) {
         const std::string header = "P5 512 1 255\n";
         Bytes wide(header.begin(), header.end());
         wide.resize(header.size() + 512, 7);
         write_file(dir / "wide.pgm", wide);
       },
       "sepindex: can't write ./FRACTAL.DAT: File too large\n"},
      {kSepview,
       {"-o", "out.ppm"},
       [](const fs::path& dir) {
         planes_in(dir);
         write_text(dir / "out.ppm", "an older picture");
       },
       "sepview: can't write out.ppm: File too large\n"},
  };
  for (const auto& r : runs) {
    const TempDir dir;
    r.setup(dir.path());
    const FolderSnapshot before = snapshot(dir.path());
    RunOptions options;
    options.file_size_limit = kLimit;
    const RunResult run =
        run_program(r.program, r.arguments, dir.path(), options);
    EXPECT_EQ(run.signal, 0) << r.err;
    EXPECT_EQ(run.status, 1) << r.err;
    EXPECT_EQ(run.err, r.err);
    EXPECT_EQ(snapshot(dir.path()), before) << r.err;
  }
}

// The same for sepview's picture written in place, to a standard output
// that is a file: what was written stays, but the run fails, unkilled.
TEST(CompanionLimits, AStandardOutputTooLargeIsAFailedWrite) {
  const TempDir dir;
  planes_in(dir.path());
  RunOptions options;
  options.file_size_limit = 200;
  options.stdout_path = (dir / "out.ppm").string();
  const RunResult run = run_program(kSepview, {}, dir.path(), options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "sepview: can't write standard output: File too large\n");
}

// A companion is spared SIGXFSZ from its start: with standard output or
// standard error a file already at the file-size limit, a usage error,
// --help and --version end with their usual status, and the line that says
// why where it can be written.
TEST(CompanionLimits, AStreamAtTheLimitGivesTheUsualStatus) {
  constexpr long kLimit = 100;
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    bool output_full;  // else standard error is the full one
    int status;
    std::string err;
  } runs[] = {
      {kSepview, {"-w0"}, false, 2, ""},
      {kSepmap, {"--bogus"}, false, 2, ""},
      {kSepindex, {}, false, 2, ""},
      {kSepmap,
       {"--help"},
       true,
       1,
       "sepmap: can't write standard output: File too large\n"},
      {kSepindex,
       {"--version"},
       true,
       1,
       "sepindex: can't write standard output: File too large\n"},
      {kSepview,
       {"--help"},
       true,
       1,
       "sepview: can't write standard output: File too large\n"},
  };
  for (const auto& r : runs) {
    const TempDir dir;
    const fs::path full = dir / "full";
    write_file(full, Bytes(kLimit, 'x'));
    RunOptions options;
    options.file_size_limit = kLimit;
    (r.output_full ? options.stdout_path : options.stderr_path) = full.string();
    (r.output_full ? options.stdout_appends : options.stderr_appends) = true;
    const RunResult run =
        run_program(r.program, r.arguments, dir.path(), options);
    const std::string where = fs::path(r.program).filename().string() + " " +
                              ::testing::PrintToString(r.arguments);
    EXPECT_EQ(run.signal, 0) << where;
    EXPECT_EQ(run.status, r.status) << where;
    if (r.output_full) {
      EXPECT_EQ(run.err, r.err) << where;
    }
    EXPECT_EQ(read_file(full), Bytes(kLimit, 'x')) << where;
  }
}

// Every allocation of a scenario made to fail in turn: a run that cannot
// go on says so in its one line ("PROGRAM: not enough memory", or sepindex's
// "not enough memory for IMAGE") and leaves its outputs as they were; one
// that can goes on to the clean run's folder. Never an abort.
class CompanionAllocations : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CompanionAllocations, EveryAllocationFailsInTurn) {
  const Scenario& scenario = scenarios()[GetParam()];
  // libheif's decoders cannot say an allocation failed: libde265 (HEIC)
  // decodes in a thread of its own, where std::bad_alloc ends the process,
  // and libheif reports one in its color conversion (AVIF) as a conversion
  // it does not support.
  const std::string scenario_name = scenario.name;
  if (scenario_name == "sepindex reading a HEIC" ||
      scenario_name == "sepindex reading an AVIF") {
    GTEST_SKIP() << "libheif and its decoders do not report failed allocations";
  }
#if defined(__SANITIZE_ADDRESS__)
  // libjxl reports a failed allocation of its own, but what it had taken
  // is not given back: LeakSanitizer would count it.
  if (scenario_name == "sepindex reading a JPEG XL") {
    GTEST_SKIP() << "libjxl leaks what it had when an allocation fails";
  }
#endif
  const Outcome clean = run_scenario(scenario, 0, "enomem");
  ASSERT_EQ(clean.run.status, 0) << clean.run.err;
  ASSERT_GT(clean.report.calls, 0) << "no allocation was counted";
  const std::string program = fs::path(scenario.program).filename().string();
  const std::string image =
      scenario.arguments.empty() ? "" : scenario.arguments.back();
  const std::vector<std::string> allowed = {
      program + ": not enough memory\n",
      program + ": not enough memory for " + image + "\n"};
  const std::size_t checked = each_call_in_turn(
      scenario, "enomem", [&](const Outcome& o, const std::string& where) {
        EXPECT_EQ(o.run.signal, 0) << "killed by a signal: " << where << "\n"
                                   << o.run.err;
        if (o.run.status == 0) {
          EXPECT_EQ(o.run.err, clean.run.err) << where;
          EXPECT_EQ(o.after, clean.after) << where;
          return;
        }
        EXPECT_EQ(o.run.status, 1) << where;
        const std::vector<std::string> lines =
            error_lines(o.run.err, clean.run.err);
        EXPECT_TRUE(lines.size() == 1 &&
                    std::find(allowed.begin(), allowed.end(), lines[0]) !=
                        allowed.end())
            << "said " << ::testing::PrintToString(lines) << ": " << where;
        EXPECT_EQ(o.after, o.before) << where;
      });
  std::cout << "companion allocation faults: checked " << checked
            << " runs\n";
  EXPECT_GT(checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, CompanionAllocations,
    ::testing::Range(std::size_t{0}, scenarios().size()),
    [](const ::testing::TestParamInfo<std::size_t>& info) {
      return test_name({{info.param, "enomem"}, info.index});
    });

INSTANTIATE_TEST_SUITE_P(
    ScenariosAndKinds, CompanionFaults,
    ::testing::Combine(::testing::Range(std::size_t{0}, scenarios().size()),
                       ::testing::Values("eio", "enospc", "eintr", "short",
                                         "zero", "eexist", "ignored")),
    test_name);

INSTANTIATE_TEST_SUITE_P(
    Scenarios, CompanionEndingSignals,
    ::testing::Range(std::size_t{0}, scenarios().size()),
    [](const ::testing::TestParamInfo<std::size_t>& info) {
      return test_name({{info.param, "every_signal"}, info.index});
    });

INSTANTIATE_TEST_SUITE_P(
    ScenariosAndSignals, CompanionSignals,
    ::testing::Combine(::testing::Range(std::size_t{0}, scenarios().size()),
                       ::testing::Values("sigint", "sigterm")),
    test_name);

// Two sepmap runs into one folder: the second starts while the first is
// between its two renames, held there by the fault library. The pair left
// is the one of a single run, the second's.
TEST(ConcurrentSepmap, ThePairComesFromOneRun) {
  const TempDir dir, report_dir;
  fs::create_directory(dir / "out");
  write_text(dir / "first", "255 0 0\n0 255 0\n");
  write_text(dir / "second", "0 0 255\n255 255 255\n");
  FolderSnapshot made[2];
  for (int i = 0; i < 2; ++i) {
    const TempDir alone;
    fs::copy(dir / (i == 0 ? "first" : "second"), alone / "pal");
    ASSERT_EQ(run_program(kSepmap, {"pal"}, alone.path()).status, 0);
    made[i] = snapshot(alone.path());
    ASSERT_NE(made[i]["BIGCOLOR"], Bytes{});
  }
  ASSERT_NE(made[0]["COLORMAP"], made[1]["COLORMAP"]);
  ASSERT_NE(made[0]["BIGCOLOR"], made[1]["BIGCOLOR"]);

  RunOptions held;
  held.environment = fault_environment(2, "delay", report_dir / "report");
  held.environment.push_back("SEP_FAULT_ONLY=rename");
  auto first = std::async(std::launch::async, [&] {
    return run_program(kSepmap, {"-d", "out", "first"}, dir.path(), held);
  });
  // The first run's BIGCOLOR is in place: its COLORMAP is next.
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(dir / "out" / "BIGCOLOR") ||
         read_file(dir / "out" / "BIGCOLOR") != made[0]["BIGCOLOR"]) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "never renamed";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const RunResult second =
      run_program(kSepmap, {"-d", "out", "second"}, dir.path());
  const RunResult held_run = first.get();
  EXPECT_EQ(held_run.status, 0) << held_run.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_GE(read_fault_report(report_dir / "report").calls, 2)
      << "the first run was not held between its renames";
  EXPECT_EQ(read_file(dir / "out" / "BIGCOLOR"), made[1]["BIGCOLOR"]);
  EXPECT_EQ(read_file(dir / "out" / "COLORMAP"), made[1]["COLORMAP"]);
  EXPECT_EQ(snapshot(dir / "out").size(), 2u) << "a temporary was left";
}

// Two runs whose outputs lead into the same two folders, each naming them
// in the other order, take the folders' locks in one order: each run is
// held between its first lock and its second until the other has taken its
// first, which in the order each names them would have both wait for ever.
TEST(ConcurrentSepmap, FolderLocksAreTakenInOneOrder) {
  const TempDir dir, reports;
  for (const char* folder : {"a", "b", "one", "two"}) {
    fs::create_directory(dir / folder);
  }
  write_text(dir / "one" / "pal", "255 0 0\n0 255 0\n");
  write_text(dir / "two" / "pal", "0 0 255\n255 255 255\n");
  fs::create_symlink("../a/BIGCOLOR", dir / "one" / "BIGCOLOR");
  fs::create_symlink("../b/COLORMAP", dir / "one" / "COLORMAP");
  fs::create_symlink("../b/BIGCOLOR", dir / "two" / "BIGCOLOR");
  fs::create_symlink("../a/COLORMAP", dir / "two" / "COLORMAP");
  const auto run = [&](const char* folder) {
    RunOptions held;
    held.timeout_seconds = 10;
    held.environment = fault_environment(
        2, "delay", reports / (std::string(folder) + ".report"));
    held.environment.push_back("SEP_FAULT_ONLY=flock");
    return run_program(kSepmap, {"pal"}, dir / folder, held);
  };
  auto one = std::async(std::launch::async, run, "one");
  auto two = std::async(std::launch::async, run, "two");
  for (auto* result : {&one, &two}) {
    const RunResult r = result->get();
    EXPECT_FALSE(r.timed_out) << "the runs waited on each other";
    EXPECT_EQ(r.status, 0) << r.err;
  }
  for (const char* name : {"one", "two"}) {
    EXPECT_EQ(read_fault_report(reports / (std::string(name) + ".report")).call,
              "flock")
        << name << " was not held between its locks";
  }
  for (const char* file :
       {"a/BIGCOLOR", "a/COLORMAP", "b/BIGCOLOR", "b/COLORMAP"}) {
    EXPECT_TRUE(fs::is_regular_file(dir / file)) << file;
  }
  EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tests

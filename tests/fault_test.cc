// Every file call of a run made to fail in turn, with each kind of fault:
// a failure must be reported with the program's own line naming the file,
// and a handled fault (EINTR, a short transfer) must change nothing. Never
// status 0 with planes that differ from a clean run.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "random_bytes.h"
#include "test_support.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  RunResult run;
  FaultReport report;
  Bytes red, green, blue;
};

Outcome run_with_fault(const std::string& program, const fs::path& dir,
                       long fail_at, const std::string& kind) {
  for (const char* plane : {"RED", "GREEN", "BLUE"}) fs::remove(dir / plane);
  const TempDir report_dir;
  RunOptions options;
  options.timeout_seconds = 30;
  options.environment = fault_environment(fail_at, kind, report_dir / "report");
  Outcome outcome;
  outcome.run = run_program(program, {"-cmap", "-ppic"}, dir, options);
  outcome.report = read_fault_report(report_dir / "report");
  auto plane = [&](const char* name) {
    return fs::exists(dir / name) ? read_file(dir / name) : Bytes{};
  };
  outcome.red = plane("RED");
  outcome.green = plane("GREEN");
  outcome.blue = plane("BLUE");
  return outcome;
}

// The line a failure of `call` on `file` must give, or "" when the call
// cannot have lost anything (closing an input).
std::string expected_error(const std::string& call, const std::string& file) {
  static const std::map<std::string, std::string> labels = {
      {"RED", "red"}, {"GREEN", "green"}, {"BLUE", "blue"}};
  // A plane name is examined (stat, then lstat where it is missing) before
  // it is opened.
  const bool opening = call.starts_with("open") || call.starts_with("stat") ||
                       call.starts_with("lstat");
  // Standard output and standard error (the runner's files "out" and "err")
  // are examined only to keep notes and warnings out of the planes; one that
  // cannot be examined is written as it stands.
  if ((file == "out" || file == "err") && call.starts_with("fstat")) return "";
  if (file == "map" || file == "pic") {
    if (call == "close") return "";
    const std::string what = file == "map" ? "mapfile map" : "picture file pic";
    return std::string(opening ? "Can't open " : "Can't read ") + what + "!\n";
  }
  const auto label = labels.find(file);
  if (label == labels.end()) return "unexpected file " + file;
  // A plane is opened unemptied, examined (fstat) and only then emptied.
  const bool opening_plane =
      opening || call.starts_with("fstat") || call.starts_with("ftruncate");
  return std::string(opening_plane ? "Can't open " : "Can't write ") +
         label->second + " file " + file + "!\n";
}

struct Scenario {
  const char* name;
  std::size_t map_bytes;
  std::size_t pixels;
};

// A program and a kind of fault.
class FaultInjection
    : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(FaultInjection, EveryCallFailsInTurn) {
  const auto& [program, kind] = GetParam();
  const Scenario scenarios[] = {
      // Nine read blocks: a plane write after the eighth, then the rest.
      {"nine blocks and a bit, full colormap", 512, (std::size_t{9} << 20) + 5},
      {"short colormap, small uneven picture", 300, 1001},
  };
  Random random(3);
  std::size_t checked = 0;
  for (const Scenario& setup : scenarios) {
    TempDir dir;
    Bytes map(setup.map_bytes), picture(setup.pixels);
    fill_random(map, random);
    fill_random(picture, random);
    write_file(dir / "map", map);
    write_file(dir / "pic", picture);
    const Outcome clean = run_with_fault(program, dir.path(), 0, "eio");
    ASSERT_EQ(clean.run.status, 0) << clean.run.err;
    ASSERT_GT(clean.report.calls, 0) << "the fault library was not loaded";
    for (long n = 1;; ++n) {
      const Outcome o = run_with_fault(program, dir.path(), n, kind);
      const std::string where = std::string(setup.name) + ", " +
                                fs::path(program).filename().string() + ", " +
                                kind + " at call " + std::to_string(n) + " (" +
                                o.report.call + " " + o.report.file + ")";
      ASSERT_FALSE(o.run.timed_out) << where;
      ASSERT_GE(o.run.status, 0) << "crashed: " << where;
      ASSERT_GT(o.report.calls, 0) << "no report: " << where;
      if (o.report.calls < n) break;
      ++checked;
      const bool same_planes =
          o.red == clean.red && o.green == clean.green && o.blue == clean.blue;
      if (o.run.status == 0) {
        EXPECT_TRUE(same_planes) << "status 0, other planes: " << where;
        EXPECT_EQ(o.run.err, clean.run.err) << where;
      }
      // A write that returns 0 is a failure; every other call is left
      // alone by that kind of fault.
      if (kind == "eintr" || kind == "short" ||
          (kind == "zero" && o.report.call != "write")) {
        EXPECT_EQ(o.run.status, 0) << o.run.err << where;
        continue;
      }
      const std::string expected = expected_error(o.report.call, o.report.file);
      if (expected.empty()) {
        EXPECT_EQ(o.run.status, 0) << o.run.err << where;
      } else {
        EXPECT_EQ(o.run.status, 1) << where;
        EXPECT_EQ(error_lines(o.run.err, clean.run.err),
                  std::vector<std::string>{expected})
            << where;
      }
    }
  }
  std::cout << "fault injection: checked " << checked << " runs\n";
  EXPECT_GT(checked, 0u);
}

// Every allocation of a run made to fail in turn, over old planes: a run
// that cannot go on says so in its one line and leaves the old planes as
// they were, since it takes all its memory before it opens them; one that
// can goes on to the clean run's planes. Never an abort.
TEST(AllocationFaults, EveryAllocationFailsInTurn) {
  Random random(4);
  TempDir dir;
  Bytes map(300), picture(1001), old_plane(7);
  fill_random(map, random);
  fill_random(picture, random);
  fill_random(old_plane, random);
  write_file(dir / "map", map);
  write_file(dir / "pic", picture);
  const std::vector<std::string> arguments = {"note", "-cmap", "-ppic"};
  const auto run = [&](const std::string& program, long fail_at,
                       FaultReport& report) {
    for (const char* plane : {"RED", "GREEN", "BLUE"}) {
      write_file(dir / plane, old_plane);
    }
    const TempDir report_dir;
    RunOptions options;
    options.timeout_seconds = 30;
    options.environment =
        fault_environment(fail_at, "enomem", report_dir / "report");
    const RunResult result =
        run_program(program, arguments, dir.path(), options);
    report = read_fault_report(report_dir / "report");
    return result;
  };
  const auto planes = [&] {
    return std::vector<Bytes>{read_file(dir / "RED"), read_file(dir / "GREEN"),
                              read_file(dir / "BLUE")};
  };
  for (const std::string& program : {kSepplain, kSepdither}) {
    FaultReport report;
    const RunResult clean = run(program, 0, report);
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_GT(report.calls, 0) << "no allocation was counted";
    const std::vector<Bytes> clean_planes = planes();
    std::size_t checked = 0;
    for (long n = 1;; ++n) {
      const RunResult o = run(program, n, report);
      const std::string where = fs::path(program).filename().string() +
                                ", allocation " + std::to_string(n) + " (" +
                                report.call + ")";
      ASSERT_FALSE(o.timed_out) << where;
      ASSERT_EQ(o.signal, 0) << "killed by a signal: " << where << "\n"
                             << o.err;
      if (report.calls < n) break;
      ++checked;
      if (o.status == 0) {
        EXPECT_EQ(o.out, clean.out) << where;
        EXPECT_EQ(o.err, clean.err) << where;
        EXPECT_EQ(planes(), clean_planes) << where;
        continue;
      }
      EXPECT_EQ(o.status, 1) << where;
      EXPECT_EQ(error_lines(o.err, clean.err),
                std::vector<std::string>{
                    "Can't split the picture: not enough memory\n"})
          << where;
      EXPECT_EQ(planes(), std::vector<Bytes>(3, old_plane)) << where;
    }
    std::cout << "allocation faults: checked " << checked << " runs of "
              << fs::path(program).filename().string() << "\n";
    EXPECT_GT(checked, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ProgramsAndKinds, FaultInjection,
    ::testing::Combine(::testing::Values(kSepplain, kSepdither),
                       ::testing::Values("eio", "enospc", "eintr", "short",
                                         "zero")),
    [](const auto& info) {
      return fs::path(std::get<0>(info.param)).filename().string() + "_" +
             std::get<1>(info.param);
    });

}  // namespace
}  // namespace tests

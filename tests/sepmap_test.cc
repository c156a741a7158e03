// sepmap, the built program: its command line, the files it writes, and
// the files it leaves when it fails.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "tests/test_support.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = "usage: sepmap [-d DIR] PALETTE\n";

class SepmapProgram : public ::testing::Test {
 protected:
  RunResult sepmap(const std::vector<std::string>& arguments,
                   const RunOptions& options = {}) {
    return run_program(kSepmap, arguments, dir_.path(), options);
  }
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) names.push_back(name);
    }
    return names;
  }
  TempDir dir_;
};

TEST_F(SepmapProgram, WritesBothColormaps) {
  write_file(dir_ / "pal", {'0', ' ', '0', ' ', '2', '5', '5', '\n'});
  fs::create_directory(dir_ / "out");
  const RunResult run = sepmap({"-d", "out", "pal"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "sepmap: warning: pal has only 1 colors; indices 1 to 255 get "
            "code 0\n");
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
  write_file(dir_ / "many", Bytes(many.begin(), many.end()));
  write_file(dir_ / "bad", {'G', 'I', 'M', 'P', '\n'});
  write_file(dir_ / "good", {'1', ' ', '2', ' ', '3', '\n'});
  fs::create_directory(dir_ / "folder");
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  } cases[] = {
      {{"missing"}, 1, "sepmap: can't read missing\n"},
      {{"folder"}, 1, "sepmap: can't read folder\n"},
      {{"bad"}, 1, "sepmap: bad:1: not three numbers from 0 to 255\n"},
      {{"many"}, 1, "sepmap: many:257: more than 256 colors\n"},
      {{"-dnowhere", "many"}, 1, "sepmap: many:257: more than 256 colors\n"},
      {{"-dgood", "good"},
       1,
       "sepmap: warning: good has only 1 colors; indices 1 to 255 get code "
       "0\nsepmap: can't write good/BIGCOLOR\n"},
      {{}, 2, std::string("sepmap: no palette given\n") + kUsage},
      {{"good", "bad"},
       2,
       std::string("sepmap: more than one palette given\n") + kUsage},
  };
  for (const auto& c : cases) {
    const RunResult run = sepmap(c.arguments);
    const std::string where = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, c.status) << where;
    EXPECT_EQ(run.err, c.err) << where;
    EXPECT_EQ(run.out, "") << where;
  }
  EXPECT_FALSE(fs::exists(dir_ / "COLORMAP")) << "wrote despite an error";
  EXPECT_TRUE(leftovers().empty());

  const RunResult help = sepmap({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, kUsage);
  const RunResult unknown = sepmap({"-x", "good"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.ends_with(kUsage));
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
  EXPECT_TRUE(blocked.err.ends_with("sepmap: can't write ./BIGCOLOR\n"))
      << blocked.err;
  EXPECT_EQ(read_file(dir_ / "COLORMAP"), old_plain);
  EXPECT_TRUE(leftovers().empty());
  fs::remove_all(dir_ / "BIGCOLOR");
  write_file(dir_ / "BIGCOLOR", old_dithered);

  std::size_t failures = 0;
  for (long n = 1;; ++n) {
    const TempDir report;
    RunOptions options;
    options.environment = fault_environment(n, "enospc", report / "report");
    const RunResult run = sepmap({"pal"}, options);
    const FaultReport fault = read_fault_report(report / "report");
    ASSERT_GT(fault.calls, 0) << "no report";
    if (fault.calls < n) break;
    const std::string where =
        "call " + std::to_string(n) + ": " + fault.call + " " + fault.file;
    EXPECT_TRUE(leftovers().empty()) << where;
    if (run.status == 0) {
      EXPECT_EQ(fault.call, "close") << where;  // of the palette
      write_file(dir_ / "COLORMAP", old_plain);
      write_file(dir_ / "BIGCOLOR", old_dithered);
      continue;
    }
    ++failures;
    EXPECT_EQ(run.status, 1) << where;
    EXPECT_EQ(read_file(dir_ / "COLORMAP"), old_plain) << where;
    EXPECT_EQ(read_file(dir_ / "BIGCOLOR"), old_dithered) << where;
  }
  EXPECT_GT(failures, 4u);
}

TEST(SepmapSample, MakesTheCommittedColormapsFromThePalette) {
  TempDir dir;
  const fs::path examples = EXAMPLES_DIR;
  const RunResult run = run_program(
      kSepmap, {"-d", dir.path().string(), (examples / "FRACTAL.gpl").string()},
      dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir / "COLORMAP"), read_file(examples / "COLORMAP"));
  EXPECT_EQ(read_file(dir / "BIGCOLOR"), read_file(examples / "BIGCOLOR"));
}

}  // namespace
}  // namespace tests

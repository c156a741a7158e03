// What sepindex's end-to-end tests expect of a run: the summary line of
// one that succeeds, and the old outputs one that fails must leave.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace tests {

// The line on standard output.
inline std::string summary(std::size_t width, std::size_t height,
                           std::size_t colors) {
  return "width " + std::to_string(width) + ", height " +
         std::to_string(height) + ", " + std::to_string(colors) +
         (colors == 1 ? " color\n" : " colors\n");
}

// The outputs of an earlier run in a test's folder, and what a failed run
// must leave of them: both files as they were and no temporary, with one
// line on standard error and nothing on standard output.
class SepindexOldOutputs {
 public:
  void write(const std::filesystem::path& dir) const {
    write_file(dir / "FRACTAL.DAT", indices_);
    write_text(dir / "FRACTAL.gpl", palette_);
  }
  void expect_kept(const std::filesystem::path& dir,
                   const std::string& where) const {
    EXPECT_EQ(read_file(dir / "FRACTAL.DAT"), indices_) << where;
    EXPECT_EQ(read_text(dir / "FRACTAL.gpl"), palette_) << where;
    EXPECT_TRUE(hidden_names(dir).empty()) << where;
  }
  // `err` is the whole line, or, without its newline, how it begins.
  void expect_failure(const std::filesystem::path& dir, const RunResult& run,
                      const std::string& err, const std::string& where) const {
    EXPECT_EQ(run.status, 1) << where;
    if (err.ends_with("\n")) {
      EXPECT_EQ(run.err, err) << where;
    } else {
      EXPECT_TRUE(run.err.starts_with(err)) << where << ": " << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1)
          << where << ": " << run.err;
    }
    EXPECT_EQ(run.out, "") << where;
    expect_kept(dir, where);
  }
  const Bytes& indices() const { return indices_; }

 private:
  const Bytes indices_ = Bytes(40, 7);
  const std::string palette_ = "GIMP Palette\n1 2 3 old\n";
};

}  // namespace tests

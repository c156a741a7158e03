// The committed sample is what its generator writes.
#include <gtest/gtest.h>

#include <set>

#include "test_support.h"

namespace tests {
namespace {

TEST(Sample, GeneratorWritesTheCommittedFiles) {
  TempDir dir;
  const RunResult run =
      run_program(MAKE_SAMPLE_PATH, {dir.path().string()}, dir.path());
  // Stops here if the generator fails, since the comparisons below need the files it writes into
  // the temporary folder.
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"FRACTAL.DAT", "FRACTAL.gpl"}) {
    EXPECT_EQ(read_file(dir / name),
              read_file(std::filesystem::path(EXAMPLES_DIR) / name))
        << name;
  }
}

TEST(Sample, UsesEveryColorAndMixes) {
  const Bytes plain =
      read_file(std::filesystem::path(EXAMPLES_DIR) / "COLORMAP");
  const Bytes dithered =
      read_file(std::filesystem::path(EXAMPLES_DIR) / "BIGCOLOR");
  // Fatal checks, because the loop below reads dithered up to byte 511 (i = 255) without testing
  // bounds.
  ASSERT_EQ(plain.size(), 256u);
  ASSERT_EQ(dithered.size(), 512u);
  std::set<int> plain_codes(plain.begin(), plain.end());
  // The set drops duplicates, so this counts distinct byte values, not which ones they are.
  EXPECT_EQ(plain_codes.size(), 8u);
  std::size_t mixes = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    // Adds 1 when the two bytes of a pair differ; equal pairs add 0.
    mixes += dithered[2 * i] != dithered[2 * i + 1];
  }
  EXPECT_GT(mixes, 0u);
}

}  // namespace
}  // namespace tests
